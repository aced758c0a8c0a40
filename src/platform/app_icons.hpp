// Where a program's icon comes from on this desktop.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/rgba_image.hpp"

namespace brivet::platform {

class AppIconSource {
public:
    virtual ~AppIconSource() = default;
    // The icon of the program whose executable is at `exe`, or none when the
    // desktop knows none.
    virtual std::optional<RgbaImage> icon_for_executable(const std::filesystem::path& exe) = 0;
};

}  // namespace brivet::platform
