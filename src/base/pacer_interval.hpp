// The time between two pictures at a frame rate, and ticks at that rate. The
// pacer encodes one picture per interval and the screen sources grab one per
// interval, so all of them wait the same time for the same rate.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace brivet {

// 1e9 / fps nanoseconds, rounded down (unsigned 32-bit division); a rate of
// 0 counts as 1.
constexpr std::uint32_t pacer_interval_ns(std::uint32_t fps) {
    return 1'000'000'000u / std::max<std::uint32_t>(fps, 1);
}

// Ticks one interval apart on the steady clock, the first one interval after
// `start`. A tick that comes late is not made up: the next interval counts
// from the late tick, so a busy machine gets fewer ticks, never a burst.
class PacerTicks {
public:
    using Clock = std::chrono::steady_clock;

    struct Tick {
        Clock::time_point due;     // a late tick is due at once
        std::uint64_t missed = 0;  // whole intervals a late tick came after it was due
    };

    explicit PacerTicks(std::uint32_t fps, Clock::time_point start = Clock::now())
        : interval_(pacer_interval_ns(fps)), deadline_(start) {}

    // The next tick, asked for at `now`.
    Tick next(Clock::time_point now) {
        deadline_ += interval_;
        if (now < deadline_) return {deadline_, 0};
        const auto late = now - deadline_;
        deadline_ = now;
        return {now, interval_.count() > 0 ? static_cast<std::uint64_t>(late / interval_) : 0};
    }

    // Sleeps until the next tick is due; answers the intervals it missed.
    std::uint64_t wait() {
        const Tick tick = next(Clock::now());
        std::this_thread::sleep_until(tick.due);
        return tick.missed;
    }

private:
    std::chrono::nanoseconds interval_;
    Clock::time_point deadline_;
};

}  // namespace brivet
