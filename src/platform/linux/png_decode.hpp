// Reading a PNG file as 8-bit RGBA.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/rgba_image.hpp"

namespace brivet::platform {

// None when the file cannot be read, is no PNG, or is larger than
// max_side pixels on a side.
std::optional<RgbaImage> read_png_rgba(const std::filesystem::path& path, std::uint32_t max_side = 1024);

}  // namespace brivet::platform
