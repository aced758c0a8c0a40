// Decoding a command's arguments by key. Every decoder answers the value or
// the complete rejection text "invalid args `{key}` for command `{name}`: {reason}".
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/ipc/invocation.hpp"

namespace brivet::ipc {

template <class T>
using Arg = std::expected<T, std::string>;

class Args {
public:
    explicit Args(const Invocation& inv) : inv_(inv) {}

    const std::string& command() const { return inv_.name; }
    const std::string& window() const { return inv_.window; }

    Arg<std::string> text(std::string_view key) const;
    Arg<std::optional<std::string>> optional_text(std::string_view key) const;
    Arg<bool> boolean(std::string_view key) const;
    Arg<std::uint32_t> u32(std::string_view key) const;
    Arg<std::optional<double>> optional_number(std::string_view key) const;
    Arg<std::vector<std::string>> text_array(std::string_view key) const;
    // A record read by its owner's reader; the reader's error (its messages
    // joined by ": ") becomes the reason.
    template <class T>
    Arg<T> record(std::string_view key, const std::function<Result<T>(const Json&)>& reader) const {
        auto v = required(key);
        if (!v) return std::unexpected(v.error());
        auto r = reader(**v);
        if (!r) return std::unexpected(reject(key, r.error().chained()));
        return std::move(*r);
    }

    // The full rejection text for a key and a reason.
    std::string reject(std::string_view key, std::string_view reason) const;

private:
    // The value under key; absent keys and byte payloads give the reason.
    Arg<const Json*> required(std::string_view key) const;
    Arg<const Json*> lookup(std::string_view key) const;  // nullptr when absent
    const Invocation& inv_;
};

// Reasons in the JSON reader's words: "invalid type: {found}, expected {what}"
// and "invalid value: {found}, expected {what}".
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

}  // namespace brivet::ipc

// Decodes one argument or returns its rejection from the enclosing handler.
#define BRIVET_ARG(var, expr)                                               \
    auto var##_arg_ = (expr);                                               \
    if (!var##_arg_) return std::unexpected(std::move(var##_arg_.error())); \
    auto var = std::move(*var##_arg_)
