// ADTS: the self-delimiting framing of an AAC stream as ffmpeg writes it to a
// pipe. Every frame starts with a 7-byte header (9 with a CRC) whose length
// field covers the whole frame, so a byte stream splits without a container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace brivet {

// The whole frame's length from the header at the start of `bytes`; none
// while fewer than 7 bytes are there. Fails when the bytes are no ADTS
// header (no sync word, a length shorter than the header).
Result<std::optional<size_t>> adts_frame_length(std::span<const uint8_t> bytes);

// Cuts a byte stream into whole ADTS frames, whatever pieces it arrives in.
class AdtsSplitter {
public:
    using Emit = std::function<void(std::vector<uint8_t> frame)>;
    // Emits every frame completed by `bytes`; fails (and keeps failing) once
    // the stream is not ADTS.
    Result<void> feed(std::span<const uint8_t> bytes, const Emit& emit);

private:
    std::vector<uint8_t> pending_;
    bool broken_ = false;
};

}  // namespace brivet
