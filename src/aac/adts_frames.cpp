/*
 * Reads a frame's length from its ADTS header and uses it to cut a growing buffer into whole
 * frames. feed appends new bytes, emits each complete frame from the front and keeps the
 * incomplete tail; a bad header breaks the splitter for good.
 */
#include "aac/adts_frames.hpp"

namespace brivet {

Result<std::optional<size_t>> adts_frame_length(std::span<const uint8_t> bytes) {
    if (bytes.size() < 7) return std::optional<size_t>{};
    // The mask 0xF6 checks the sync bits and a zero layer, ignoring the version and protection
    // bits.
    if (bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) return fail("not an ADTS frame header");
    // Bytes 0x01, 0x20, 0x40 give 2048 + 256 + 2 = 2306.
    const size_t length = (size_t{bytes[3] & 0x03u} << 11) | (size_t{bytes[4]} << 3) | (size_t{bytes[5]} >> 5);
    const size_t header = (bytes[1] & 0x01) ? 7 : 9;  // protection_absent = 0 adds a CRC
    if (length <= header) return failf("ADTS frame length {} is shorter than its header", length);
    return std::optional<size_t>{length};
}

Result<void> AdtsSplitter::feed(std::span<const uint8_t> bytes, const Emit& emit) {
    if (broken_) return fail("the AAC stream lost its framing");
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    size_t at = 0;
    for (;;) {
        auto length = adts_frame_length(std::span(pending_).subspan(at));
        if (!length) {
            broken_ = true;
            pending_.clear();
            return fail(std::move(length.error()));
        }
        if (!*length || pending_.size() - at < **length) break;
        emit(std::vector<uint8_t>(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                                  pending_.begin() + static_cast<std::ptrdiff_t>(at + **length)));
        at += **length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return {};
}

}  // namespace brivet
