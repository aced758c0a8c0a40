// Turning a window's close into hiding while the program lives in the tray.
// The setting is the one read at start-up: a change takes effect on restart.
#pragma once

#include <string>

#include "platform/window_host.hpp"
#include "shell/overlay_notices.hpp"

namespace brivet {

class CloseToTray {
public:
    explicit CloseToTray(bool minimize_to_tray) : minimize_to_tray_(minimize_to_tray) {}

    // True when the close was turned into hiding (the window stays open).
    bool on_close_requested(platform::WindowHost& windows, const std::string& label) const {
        if (label == kOverlayWindow || !minimize_to_tray_) return false;
        (void)windows.window_op(label, platform::WindowOp::hide);
        return true;
    }

private:
    bool minimize_to_tray_;
};

}  // namespace brivet
