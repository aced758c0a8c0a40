// Program icons on a freedesktop desktop: the icon a running window of the
// program shows, else the icon its desktop entry names in the icon theme.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_icons.hpp"
#include "platform/window_system.hpp"

namespace brivet::platform {

struct IconSearchDirs {
    // Folders holding "applications" and "icons", most important first:
    // XDG_DATA_HOME, then each folder of XDG_DATA_DIRS.
    std::vector<std::filesystem::path> data_dirs;
    // ~/.icons, searched before the data folders' icons.
    std::optional<std::filesystem::path> home_icons;
};

// From HOME, XDG_DATA_HOME and XDG_DATA_DIRS with their standard defaults.
IconSearchDirs icon_search_dirs_from_env();

// The Icon value of the first desktop entry whose Exec or TryExec program is
// the executable (the same file, or its bare name), or none.
std::optional<std::string> desktop_entry_icon(const IconSearchDirs& dirs, const std::filesystem::path& exe);

// The PNG file of an icon name in the hicolor theme (largest size up to 256
// first) or among the pixmaps; an absolute PNG path is taken as it is.
std::optional<std::filesystem::path> find_theme_icon(const IconSearchDirs& dirs, const std::string& icon);

std::unique_ptr<AppIconSource> make_desktop_app_icons(std::shared_ptr<WindowSystem> windows, IconSearchDirs dirs);

}  // namespace brivet::platform
