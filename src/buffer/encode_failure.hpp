// The error that stopped the pacer, if any. Once set, saves refuse to write
// the stale video that the buffer still holds.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "base/error.hpp"

namespace brivet {

class EncodeFailure {
public:
    void set(Error e) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(e);
    }
    std::optional<Error> get() const {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Error> error_;
};

}  // namespace brivet
