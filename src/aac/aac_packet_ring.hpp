// The AAC packets of one continuously encoded stream, newest at the back,
// and the cut of them that plays a given run of frames.
//
// The encoder primes with one frame: packet j decodes to frames
// [(j - 1) * 1024, j * 1024) of its input, and only when packet j - 1 came
// before it (each packet's transform overlaps the one before). A cut
// therefore starts one packet early and tells the container to skip the
// frames in front of the wanted first one, which is what the encoder's own
// priming looks like in a clip.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace brivet {

inline constexpr int64_t kAacFrameSamples = 1024;

struct AacCut {
    std::vector<uint8_t> adts;  // the packets, ADTS-framed, back to back
    int64_t skip_frames = 0;    // frames to drop at the start of what they decode to
    int64_t frames = 0;         // frames that play after the skip
};

class AacPacketRing {
public:
    // Keeps the newest `capacity` packets, and more (up to twice as many)
    // while they are needed for cuts from the frame keep_from() gives.
    explicit AacPacketRing(size_t capacity) : capacity_(capacity) {}

    void push(std::vector<uint8_t> packet);
    // Cuts that start at `frame` or later stay possible while the ring holds
    // no more than twice its capacity.
    void keep_from(int64_t frame) { keep_from_ = frame; }
    // Input frames the packets so far decode completely (0 before the second).
    int64_t decoded_frames() const;
    // The first input frame a cut can still start at (0 before the second packet).
    int64_t first_cuttable_frame() const;
    // The packets that play frames [first, end): they start at `first` exactly
    // and end at the packet boundary nearest to `end` (at most half a packet
    // off). None when a packet they need has left the ring or is not here
    // yet, or the run is empty.
    std::optional<AacCut> cut(int64_t first, int64_t end) const;

private:
    size_t capacity_;
    std::deque<std::vector<uint8_t>> packets_;
    int64_t front_index_ = 0;  // the index of packets_.front()
    // The first input frame cuts must still start at; none at first.
    int64_t keep_from_ = std::numeric_limits<int64_t>::max();
};

}  // namespace brivet
