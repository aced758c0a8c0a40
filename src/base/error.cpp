#include "base/error.hpp"

#include <cerrno>
#include <cstring>

namespace brivet {

Error Error::os(int errnum) {
    Error e(std::strerror(errnum));
    e.os_code_ = errnum;
    return e;
}

Error Error::last_os() { return os(errno); }

Error&& Error::context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
}

Error Error::context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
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
