// The picture the encoders read: an owned CPU image of 32-bit pixels in B, G,
// R, A byte order, rows `pitch` bytes apart, with its capture time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/screen_source.hpp"

namespace brivet {

// An owned picture of a fixed size with the media time of its capture.
struct VideoFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t pitch = 0;
    std::vector<uint8_t> bytes;
    int64_t time = 0;

    // A black picture (opaque) of the given size, rows packed.
    static VideoFrame black(uint32_t width, uint32_t height) {
        VideoFrame f;
        f.width = width;
        f.height = height;
        f.pitch = size_t{width} * 4;
        f.bytes.assign(f.pitch * height, 0);
        for (size_t i = 3; i < f.bytes.size(); i += 4) f.bytes[i] = 0xFF;
        return f;
    }
    platform::FrameView view() const { return {bytes.data(), width, height, static_cast<uint32_t>(pitch)}; }
};

// Copies src into dst without scaling: dst keeps its size; the top-left
// corner of src is taken, anything of src beyond dst's size is cropped and
// whatever src does not cover is left black.
inline void copy_frame_cropped(const platform::FrameView& src, VideoFrame& dst) {
    const uint32_t rows = std::min(src.height, dst.height);
    const size_t row_bytes = size_t{std::min(src.width, dst.width)} * 4;
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(dst.bytes.data() + r * dst.pitch, src.pixels + size_t{r} * src.pitch, row_bytes);
    }
}

}  // namespace brivet
