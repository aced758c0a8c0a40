// The full-screen test on an X11 desktop: the active window (EWMH
// _NET_ACTIVE_WINDOW, else the input focus) with its frame, against the
// RandR monitor it lies on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fullscreen.hpp"

namespace brivet {

struct ScreenRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;   // exclusive
    std::int64_t bottom = 0;  // exclusive
};

// The monitor a window is on: the one with the largest intersection, or the
// nearest one when it touches none; none when there are no monitors.
std::optional<ScreenRect> monitor_of_window(const ScreenRect& window, const std::vector<ScreenRect>& monitors);

// The window's rectangle (frame included) covers its monitor's whole
// rectangle; a window larger than the monitor counts.
bool window_covers_its_monitor(const ScreenRect& window, const std::vector<ScreenRect>& monitors);

// Connects to $DISPLAY for each test; no display means no full-screen window.
std::unique_ptr<platform::FullscreenProbe> make_x11_fullscreen_probe();

}  // namespace brivet
