/*
 * Decodes a PNG file into packed 8-bit RGBA through libpng's simplified png_image API, and refuses
 * empty or oversized images before any buffer is allocated.
 */
#include "platform/linux/png_decode.hpp"

#include <png.h>

#include <cstring>

namespace brivet::platform {

std::optional<RgbaImage> read_png_rgba(const std::filesystem::path& path, std::uint32_t max_side) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    if (png.width == 0 || png.height == 0 || png.width > max_side || png.height > max_side) {
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    // With the format set to RGBA, PNG_IMAGE_SIZE is width × height × 4 bytes, so 1024 × 1024
    // needs 4194304 bytes.
    RgbaImage img{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return img;
}

}  // namespace brivet::platform
