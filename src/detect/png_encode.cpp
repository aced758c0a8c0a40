/*
 * Encodes an RGBA image as PNG bytes in memory with libpng's simplified API: one call with no
 * buffer learns the size, and a second call writes into a buffer of that size.
 */
#include "detect/png_encode.hpp"

#include <png.h>

#include <cstring>

namespace brivet::detect {

Result<std::string> encode_png(const platform::RgbaImage& image) {
    // Pixel data must be exactly width × height × 4 bytes, for example 4096 for 32×32; the size_t
    // product avoids 32-bit overflow.
    if (image.empty() || image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        return fail(Error("the icon has no pixels").context("writing PNG header failed"));
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;

    png_alloc_size_t size = 0;
    // With a null buffer, libpng only reports the needed size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
        Error cause(png.message[0] ? png.message : "unknown encoder error");
        png_image_free(&png);
        return fail(std::move(cause).context("writing PNG header failed"));
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        Error cause(png.message[0] ? png.message : "unknown encoder error");
        png_image_free(&png);
        return fail(std::move(cause).context("writing PNG data failed"));
    }
    // The written length can be less than the estimate, so the string is trimmed to it.
    bytes.resize(size);
    png_image_free(&png);
    return bytes;
}

}  // namespace brivet::detect
