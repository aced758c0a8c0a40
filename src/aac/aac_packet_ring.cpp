#include "aac/aac_packet_ring.hpp"

#include <algorithm>

namespace brivet {

void AacPacketRing::push(std::vector<uint8_t> packet) {
    packets_.push_back(std::move(packet));
    // A cut from frame f starts with packet f / 1024 (see cut()).
    const auto needed = [&] { return front_index_ >= keep_from_ / kAacFrameSamples; };
    while (packets_.size() > capacity_ && (!needed() || packets_.size() > 2 * capacity_)) {
        packets_.pop_front();
        ++front_index_;
    }
}

int64_t AacPacketRing::decoded_frames() const {
    const int64_t count = static_cast<int64_t>(packets_.size());
    return count == 0 ? 0 : std::max<int64_t>(0, (front_index_ + count - 1) * kAacFrameSamples);
}

int64_t AacPacketRing::first_cuttable_frame() const {
    // A cut needs the packet before the one holding its first frame.
    return packets_.size() < 2 ? 0 : front_index_ * kAacFrameSamples;
}

std::optional<AacCut> AacPacketRing::cut(int64_t first, int64_t end) const {
    if (first < 0 || end <= first) return std::nullopt;
    // The packet that starts the run at or before `first`, and the one before
    // it for the overlap.
    const int64_t holding_first = first / kAacFrameSamples + 1;
    const int64_t primer = holding_first - 1;
    const int64_t last = std::max(holding_first, (end + kAacFrameSamples / 2) / kAacFrameSamples);
    const int64_t back_index = front_index_ + static_cast<int64_t>(packets_.size()) - 1;
    if (primer < front_index_ || last > back_index) return std::nullopt;

    AacCut cut;
    cut.skip_frames = first - (primer - 1) * kAacFrameSamples;
    cut.frames = last * kAacFrameSamples - first;
    size_t bytes = 0;
    for (int64_t j = primer; j <= last; ++j) bytes += packets_[static_cast<size_t>(j - front_index_)].size();
    cut.adts.reserve(bytes);
    for (int64_t j = primer; j <= last; ++j) {
        const auto& p = packets_[static_cast<size_t>(j - front_index_)];
        cut.adts.insert(cut.adts.end(), p.begin(), p.end());
    }
    return cut;
}

}  // namespace brivet
