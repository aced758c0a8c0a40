// When each saved picture is shown: its capture time relative to the clip
// window's start, so picture and sound stay together however many encode
// ticks were dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "buffer/packet.hpp"

namespace brivet {

// The presentation times, in `clock` units per second, of `packets` (oldest
// first) in a clip window that starts at `window_start` (media ticks). A
// picture the pacer encoded again because no newer one had arrived (or two
// captures closer than a frame apart) is placed one frame interval at `fps`
// after the previous picture, so times always rise and a still screen plays
// at the configured rate.
std::vector<int64_t> picture_times(const std::vector<PacketRef>& packets, int64_t window_start, uint32_t fps,
                                   int64_t clock);

}  // namespace brivet
