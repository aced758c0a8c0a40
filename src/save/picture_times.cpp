/*
 * Turns each packet's capture time into a presentation time in `clock` units after the window
 * start. Any time that would not rise by a full frame interval is moved to one interval after the
 * previous time.
 */
#include "save/picture_times.hpp"

#include <algorithm>

namespace brivet {

namespace {
constexpr int64_t kTicksPerSecond = 10'000'000;
}

std::vector<int64_t> picture_times(const std::vector<PacketRef>& packets, int64_t window_start, uint32_t fps,
                                   int64_t clock) {
    const int64_t step = std::max<int64_t>(clock / std::max<uint32_t>(fps, 1), 1);
    std::vector<int64_t> times;
    times.reserve(packets.size());
    for (const auto& p : packets) {
        const int64_t since = std::max<int64_t>(p->pts - window_start, 0);
        // Rounded to the nearest unit of the clock.
        int64_t t = (since * clock + kTicksPerSecond / 2) / kTicksPerSecond;
        if (!times.empty()) t = std::max(t, times.back() + step);
        times.push_back(t);
    }
    return times;
}

}  // namespace brivet
