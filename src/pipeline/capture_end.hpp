// Why and when the screen capture stopped for good, if it did (the desktop
// ended its screen share, the monitor went away). Once set, the pacer stops
// adding video and the sound stops with it; what is kept stays and still
// saves, the same clip however late.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error.hpp"

namespace brivet {

class CaptureEnd {
public:
    // Keeps the first reason and its media time `at`, and tells the
    // listener, once.
    void set(Error why, int64_t at) {
        std::function<void(const Error&)> listener;
        {
            std::lock_guard lock(mutex_);
            if (reason_) return;
            reason_ = std::move(why);
            at_.store(at);
            ended_.store(true);
            listener = std::move(listener_);
        }
        if (listener) listener(*reason_);
    }
    bool ended() const { return ended_.load(); }
    // The media time the capture ended at; none while it runs.
    std::optional<int64_t> ended_at() const {
        if (!ended_.load()) return std::nullopt;
        return at_.load();
    }
    std::optional<Error> reason() const {
        std::lock_guard lock(mutex_);
        return reason_;
    }
    // Calls `listener` when the capture ends, or at once if it already has.
    void on_end(std::function<void(const Error&)> listener) {
        std::optional<Error> already;
        {
            std::lock_guard lock(mutex_);
            if (!reason_) {
                listener_ = std::move(listener);
                return;
            }
            already = reason_;
        }
        listener(*already);
    }

private:
    mutable std::mutex mutex_;
    std::atomic<bool> ended_{false};
    std::atomic<int64_t> at_{0};   // stored before ended_
    std::optional<Error> reason_;  // set once, never cleared
    std::function<void(const Error&)> listener_;
};

}  // namespace brivet
