// Program icons as PNG files in the icon cache: one file per executable path
// and modification time, written once and reused after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_icons.hpp"
#include "platform/rgba_image.hpp"

namespace brivet::detect {

namespace fs = std::filesystem;

// The cache folder inside the data folder.
inline fs::path icon_cache_dir(const fs::path& data_dir) { return data_dir / "icon-cache"; }

// 16 lower-case hex digits of SHA-256 over the path's bytes and, when known
// and not before 1970, the modification time's whole seconds as 8
// little-endian bytes; then ".png".
std::string icon_cache_name(std::string_view exe_path, std::optional<std::uint64_t> modified_secs);

// The cached PNG of the executable's icon, made when it is not there yet.
Result<std::string> icon_png_for(const std::string& exe_path, const fs::path& cache_dir,
                                 platform::AppIconSource& icons);

// Writes the executable's icon as PNG to png_path, replacing any file there;
// fails with "{} has no embedded icon" and writes nothing when the desktop
// knows none for it.
Result<void> write_icon_png(const std::string& exe_path, const fs::path& png_path, platform::AppIconSource& icons);

}  // namespace brivet::detect
