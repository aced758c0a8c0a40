// The desktop's top-level windows as game detection sees them: the window in
// front, the application windows, and the icon a window shows for itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rgba_image.hpp"

namespace brivet::platform {

struct DesktopWindow {
    std::uint64_t id = 0;
    // The title as the window states it, unchecked bytes meant as UTF-8
    // (empty when it has none).
    std::string title;
    // The owning process's executable name (for a Windows program run by a
    // compatibility loader, the Windows program's file name); empty when the
    // process is unknown.
    std::string exe;
    // The full path of the owning process's executable; empty when it cannot
    // be read.
    std::string path;
    // Whether the window belongs to this program.
    bool own = false;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The window that has the focus, or none.
    virtual std::optional<DesktopWindow> active_window() = 0;
    // The visible application windows, in the order the desktop lists them.
    virtual std::vector<DesktopWindow> app_windows() = 0;
    // The largest icon that a window of a process running the executable at
    // `exe_path` shows for itself, or none.
    virtual std::optional<RgbaImage> window_icon_for(const std::string& exe_path) = 0;
};

}  // namespace brivet::platform
