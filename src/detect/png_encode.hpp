// Encoding a picture as PNG (8-bit RGBA, not interlaced).
#pragma once

#include <string>

#include "base/error.hpp"
#include "platform/rgba_image.hpp"

namespace brivet::detect {

Result<std::string> encode_png(const platform::RgbaImage& image);

}  // namespace brivet::detect
