// Media time: signed counts of 100 ns on the monotonic clock. Video frame
// times and audio packet positions are both on this one clock, so the clip
// window can place sound against the picture.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/media_ticks.hpp"

namespace brivet::platform {

using MediaClockDuration = std::chrono::duration<std::int64_t, std::ratio<1, kMediaTicksPerSecond>>;

// Now, in 100-ns units of the monotonic clock (the clock the sound server
// stamps its timing information with).
inline std::int64_t media_now() {
    return std::chrono::duration_cast<MediaClockDuration>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A steady_clock time point converted to media time.
inline std::int64_t to_media_time(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<MediaClockDuration>(t.time_since_epoch()).count();
}

}  // namespace brivet::platform
