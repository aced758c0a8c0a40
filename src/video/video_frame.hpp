// The picture the encoders read: an owned I420 image (a full-size luma plane,
// then the two chroma planes at half width and half height, each plane's rows
// packed), with its capture time. Grabbed BGRA images are converted into it
// in one pass, so the encoder is handed a third of the bytes and has no
// colour conversion left to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen_source.hpp"

namespace brivet {

// The studio-range BT.601 values of black, the levels the conversion and the
// encoder use.
inline constexpr uint8_t kBlackLuma = 16;
inline constexpr uint8_t kNeutralChroma = 128;

struct VideoFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    // The Y plane (width x height), the U plane and the V plane
    // (chroma_width() x chroma_height() each), in that order.
    std::vector<uint8_t> bytes;
    int64_t time = 0;

    // An opaque black picture of the given size.
    static VideoFrame black(uint32_t width, uint32_t height);

    uint32_t chroma_width() const { return (width + 1) / 2; }
    uint32_t chroma_height() const { return (height + 1) / 2; }
    size_t luma_size() const { return size_t{width} * height; }
    size_t chroma_size() const { return size_t{chroma_width()} * chroma_height(); }
    // Bytes of a whole picture of this size: what one frame costs the encoder's input.
    size_t byte_size() const { return luma_size() + 2 * chroma_size(); }

    uint8_t* y() { return bytes.data(); }
    uint8_t* u() { return bytes.data() + luma_size(); }
    uint8_t* v() { return bytes.data() + luma_size() + chroma_size(); }
    const uint8_t* y() const { return bytes.data(); }
    const uint8_t* u() const { return bytes.data() + luma_size(); }
    const uint8_t* v() const { return bytes.data() + luma_size() + chroma_size(); }
};

// Converts the image `src` (BGRA or RGBA) into `dst` without scaling: dst keeps its
// size; the top-left corner of src is taken, anything of src beyond dst's
// size is cropped, and whatever src does not cover is made black (an empty
// src leaves dst as it was). An odd-sized part is converted
// whole: its last chroma column or row comes from the one pixel column or row
// it covers.
void convert_frame_cropped(const platform::FrameView& src, VideoFrame& dst);

}  // namespace brivet
