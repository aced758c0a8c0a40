// The time between two pictures at a frame rate. The pacer encodes one
// picture per interval and the screen sources grab one per interval, so all
// of them wait the same time for the same rate.
#pragma once

#include <algorithm>
#include <cstdint>

namespace brivet {

// 1e9 / fps nanoseconds, rounded down (unsigned 32-bit division); a rate of
// 0 counts as 1.
constexpr std::uint32_t pacer_interval_ns(std::uint32_t fps) {
    return 1'000'000'000u / std::max<std::uint32_t>(fps, 1);
}

}  // namespace brivet
