// A picture as 8-bit red, green, blue and alpha bytes, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace brivet::platform {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool empty() const { return width == 0 || height == 0; }
};

}  // namespace brivet::platform
