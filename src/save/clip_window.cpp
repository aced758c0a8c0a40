#include "save/clip_window.hpp"

#include <algorithm>

#include "base/media_ticks.hpp"
#include "save/transport_stream.hpp"

namespace brivet {

ClipWindow clip_window(const std::vector<PacketRef>& packets, uint32_t fps) {
    ClipWindow w;
    if (packets.empty()) return w;
    const int64_t rate = std::max<uint32_t>(fps, 1);
    w.start = packets.front()->pts;
    w.picture_times.reserve(packets.size());
    // Each picture goes to the frame slot (of the recording's rate, counted
    // from the first picture) nearest its capture time; one whose slot is
    // taken (a repeated image, or captures closer than a frame apart) takes
    // the next free one. Readers that time pictures at the stream's frame
    // rate then never see two at one time.
    int64_t slot = -1;
    for (const auto& p : packets) {
        const int64_t since = std::max<int64_t>(p->pts - w.start, 0);
        const int64_t nearest = (since * rate + kMediaTicksPerSecond / 2) / kMediaTicksPerSecond;
        slot = std::max(nearest, slot + 1);
        w.picture_times.push_back((slot * kTransportClock + rate / 2) / rate);
    }
    // The last picture is shown for its slot.
    w.end = w.start + ((slot + 1) * kMediaTicksPerSecond + rate / 2) / rate;
    w.fps = static_cast<double>(packets.size()) * static_cast<double>(kMediaTicksPerSecond) /
            static_cast<double>(w.end - w.start);
    return w;
}

}  // namespace brivet
