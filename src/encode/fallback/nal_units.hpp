// Cutting ffmpeg's H.264 Annex-B output into access units.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "buffer/packet.hpp"

namespace brivet {

struct NalUnitPosition {
    size_t offset;  // of the start code
    uint8_t type;   // header byte & 0x1F
    bool operator==(const NalUnitPosition&) const = default;
};

// Every NAL unit whose header byte lies inside `data`, in stream order.
std::vector<NalUnitPosition> scan_nal_units(std::span<const uint8_t> data);

// Collects output bytes and hands out whole access units. A unit ends when
// the first NAL unit of the next picture (SEI, SPS, PPS or a slice) follows a
// slice; a slice continues the current picture unless it is the first slice
// of a picture (first_mb_in_slice 0), so multi-slice pictures stay whole.
class AccessUnitSplitter {
public:
    AccessUnitSplitter() { pending_.reserve(1 << 20); }
    // Appends bytes and calls `emit(unit, keyframe)` for every finished unit;
    // stops early (returning false) when emit returns false.
    bool feed(std::span<const uint8_t> bytes, const std::function<bool(Bytes, bool)>& emit);
    size_t pending_size() const { return pending_.size(); }

private:
    Bytes pending_;
};

}  // namespace brivet
