// The global hotkey's registration state: written by the recorder thread,
// read by get_status.
#pragma once

#include <shared_mutex>
#include <string>

namespace brivet {

struct HotkeyStatus {
    std::string hotkey;
    std::string error;
    bool ok = false;
};

// A HotkeyStatus behind its read-write lock.
class SharedHotkeyStatus {
public:
    explicit SharedHotkeyStatus(HotkeyStatus initial) : value_(std::move(initial)) {}
    HotkeyStatus read() const {
        std::shared_lock lock(mutex_);
        return value_;
    }
    void write(HotkeyStatus v) {
        std::unique_lock lock(mutex_);
        value_ = std::move(v);
    }

private:
    mutable std::shared_mutex mutex_;
    HotkeyStatus value_;
};

}  // namespace brivet
