// The current-game slot: the name and icon of the game the watcher announced
// last, which the save worker puts on its notices. Both texts are empty when
// no watched game runs (or none has been seen yet).
#pragma once

#include <mutex>
#include <string>

namespace brivet::detect {

struct CurrentGameInfo {
    std::string game;
    std::string icon;  // path of the cached icon PNG, or empty
    bool operator==(const CurrentGameInfo&) const = default;
};

class CurrentGame {
public:
    // The caller makes its copies before; the lock is held only to swap them in.
    void set(CurrentGameInfo info) {
        std::lock_guard lock(mutex_);
        value_ = std::move(info);
    }
    CurrentGameInfo get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    CurrentGameInfo value_;
};

}  // namespace brivet::detect
