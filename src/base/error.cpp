/*
 * Implements Error's errno mapping and chain editing. os() pairs the system's text with the mapped
 * kind and keeps the number. context() puts a message in front and keeps the kind and number, as()
 * changes only the kind, and chained() joins the messages.
 */
#include "base/error.hpp"

#include <cerrno>
#include <cstring>

namespace brivet {

ErrorKind error_kind_of_errno(int errnum) {
    switch (errnum) {
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::not_found;
        case EACCES:
        case EPERM:
            return ErrorKind::refused;
        case ETIMEDOUT:
            return ErrorKind::timed_out;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::no_space;
        case ECANCELED:
            return ErrorKind::cancelled;
        default:
            return ErrorKind::other;
    }
}

Error Error::os(int errnum) {
    Error e(std::strerror(errnum), error_kind_of_errno(errnum));
    e.os_code_ = errnum;
    return e;
}

Error Error::last_os() { return os(errno); }

Error&& Error::context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
}

Error Error::context(std::string outer) const& {
    // Works on a copy through the rvalue overload, so the original error is unchanged.
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

Error&& Error::as(ErrorKind kind) && {
    kind_ = kind;
    return std::move(*this);
}

std::string Error::chained() const {
    std::string out;
    for (const auto& m : chain_) {
        if (!out.empty()) out += ": ";
        out += m;
    }
    return out;
}

}  // namespace brivet
