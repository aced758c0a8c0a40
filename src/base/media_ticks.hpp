// The unit of media time: frames, sound packets, buffer limits and clip
// windows all count in 100 ns ticks of one clock (platform/media_clock.hpp
// reads it).
#pragma once

#include <cstdint>

namespace brivet {

inline constexpr std::int64_t kMediaTicksPerSecond = 10'000'000;

}  // namespace brivet
