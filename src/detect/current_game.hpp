// The current-game slot, shared by the game watcher that fills it and the
// save worker that reads it.
#pragma once

#include <mutex>

#include "save/current_game_info.hpp"

namespace brivet::detect {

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
