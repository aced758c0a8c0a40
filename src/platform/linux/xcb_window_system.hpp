// The window system of an X11 desktop, through the EWMH properties that
// window managers keep on the root window and on client windows.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/window_system.hpp"

namespace brivet::platform {

// Connects to $DISPLAY when first asked, and again after the connection broke.
// Without a display, or without a window manager that keeps the EWMH
// properties, there is no window in front and no window list.
std::unique_ptr<WindowSystem> make_xcb_window_system(std::filesystem::path proc_root = "/proc");

}  // namespace brivet::platform
