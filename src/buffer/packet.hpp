// One encoded H.264 access unit in Annex-B form, immutable once made and
// shared between the replay buffer and any snapshots of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace brivet {

using Bytes = std::vector<uint8_t>;

struct Packet {
    Bytes data;       // NAL units, each behind a 00 00 01 or 00 00 00 01 start code
    int64_t pts = 0;  // media time of the frame it encodes
    bool keyframe = false;
};

using PacketRef = std::shared_ptr<const Packet>;

}  // namespace brivet
