// Errors as values: an Error carries a chain of context messages, outermost
// first, and a kind. "{}" shows the outermost message, "{:#}" the whole chain
// joined by ": " (the form a command hands to a page). Code that must tell
// failures apart asks the kind, never the words: the words are for people and
// may be reworded freely.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace brivet {

// What kind of failure an error is, whatever its words. It is given where the
// error is made and stays the same under every context added later.
enum class ErrorKind {
    other,         // nothing a caller tells apart
    not_found,     // the file, folder or thing asked for is not there
    refused,       // not permitted
    timed_out,     // no answer or no progress within the time allowed
    no_space,      // the disk or the quota is full
    cancelled,     // stopped on request
    bad_input,     // text or data that does not read as what it should be
    too_large,     // more than the limit set for it
    peer_error,    // the other side answered with a failure
    incomplete,    // something that began did not arrive whole
    write_failed,  // writing the output failed (the cause says why)
};

// The kind of an operating-system error number: ENOENT and ENOTDIR are
// not_found, EACCES and EPERM refused, ETIMEDOUT timed_out, ENOSPC and EDQUOT
// no_space, ECANCELED cancelled; any other is other.
ErrorKind error_kind_of_errno(int errnum);

class Error {
public:
    explicit Error(std::string message, ErrorKind kind = ErrorKind::other) : kind_(kind) {
        chain_.push_back(std::move(message));
    }

    // An operating-system error, shown as the system's own text, of the kind
    // its number gives.
    static Error os(int errnum);
    // The current errno.
    static Error last_os();

    // Adds an outer message; the existing chain becomes its cause. The kind
    // and the OS error number stay.
    Error&& context(std::string outer) &&;
    Error context(std::string outer) const&;
    // The same error as another kind: for a cause whose own kind is not what
    // the failure means to the caller (an OS error while writing a download
    // is a failed write, whichever number the system gave).
    Error&& as(ErrorKind kind) &&;

    ErrorKind kind() const { return kind_; }

    const std::vector<std::string>& chain() const { return chain_; }
    const std::string& outermost() const { return chain_.front(); }
    const std::string& innermost() const { return chain_.back(); }
    // Every message, outermost first, joined by ": ".
    std::string chained() const;
    // errno of an OS error at the root of the chain, else 0.
    int os_code() const { return os_code_; }

private:
    std::vector<std::string> chain_;  // outermost first
    ErrorKind kind_ = ErrorKind::other;
    int os_code_ = 0;
};

// A result that must be looked at: dropping one is a compile error (with
// warnings as errors), so a failure can never pass unseen. Write `(void)` with
// a comment where a failure truly does not matter.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result() = default;
    Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

template <class... A>
std::unexpected<Error> failf(fmt::format_string<A...> f, A&&... args) {
    return std::unexpected<Error>(Error(fmt::format(f, std::forward<A>(args)...)));
}

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// As fail and failf, for an error of the given kind.
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error(std::move(message), kind));
}

template <class... A>
std::unexpected<Error> failf(ErrorKind kind, fmt::format_string<A...> f, A&&... args) {
    return std::unexpected<Error>(Error(fmt::format(f, std::forward<A>(args)...), kind));
}

inline std::unexpected<Error> fail_os(std::string context) {
    return std::unexpected<Error>(Error::last_os().context(std::move(context)));
}

// Wraps a failed result's error in an outer message; passes success through.
template <class T>
Result<T> with_context(Result<T> r, std::string outer) {
    if (r) return r;
    return std::unexpected<Error>(std::move(r.error()).context(std::move(outer)));
}

}  // namespace brivet

template <>
struct fmt::formatter<brivet::Error> {
    bool alternate = false;
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '#') {
            alternate = true;
            ++it;
        }
        return it;
    }
    template <class Ctx>
    auto format(const brivet::Error& e, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "{}", alternate ? e.chained() : e.outermost());
    }
};
