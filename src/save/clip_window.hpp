// The window a saved clip covers, and when each of its pictures is shown.
//
// The window is the span of the pictures the clip holds: from the first
// picture's capture time to the last one's plus one frame interval (each
// picture placed within half a frame interval of its capture time). Every
// audio stream is cut to it, so picture and sound start and end together
// however the encoder kept up (dropped ticks, a still or paused screen, an
// encoder that started after the sound).
#pragma once

#include <cstdint>
#include <vector>

#include "buffer/packet.hpp"

namespace brivet {

struct ClipWindow {
    int64_t start = 0;  // media time of the first picture
    int64_t end = 0;    // media time just past the last picture's frame interval
    double fps = 0;     // pictures per second of the window
    // When each picture (oldest first) is shown, in kTransportClock units
    // after `start`: the frame slot nearest its capture time, or the next
    // free one; strictly rising, every one before `end`.
    std::vector<int64_t> picture_times;
};

// The window of `packets` (oldest first) recorded at `fps` pictures per
// second. An empty list gives an empty window.
ClipWindow clip_window(const std::vector<PacketRef>& packets, uint32_t fps);

}  // namespace brivet
