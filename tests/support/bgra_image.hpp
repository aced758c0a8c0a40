// A small owned BGRA image for tests that hand pictures to a FrameSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen_source.hpp"

namespace brivet::testing {

struct BgraImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;  // may exceed width * 4 to exercise row padding
    std::vector<uint8_t> bytes;

    // Every pixel (r, g, b); the padding bytes of each row are 0xEE.
    static BgraImage solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint32_t extra_row_bytes = 0) {
        BgraImage img{w, h, w * 4 + extra_row_bytes, {}};
        img.bytes.assign(size_t{img.pitch} * h, 0xEE);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) img.set(x, y, r, g, b);
        return img;
    }
    void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = bytes.data() + size_t{y} * pitch + size_t{x} * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0xFF;
    }
    platform::FrameView view() const { return {bytes.data(), width, height, pitch}; }
};

}  // namespace brivet::testing
