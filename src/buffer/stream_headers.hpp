// The H.264 parameter sets (SPS and PPS) of an access unit, which a clip
// needs in front of its first picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "buffer/packet.hpp"

namespace brivet {

// Every SPS (type 7) and PPS (type 8) NAL unit of `data`, in stream order and
// each with its own start code; nothing unless at least one of each is there.
std::optional<Bytes> extract_stream_headers(std::span<const uint8_t> data);

}  // namespace brivet
