// The save shortcut bound through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts): the desktop itself tells us of a
// press, whichever window has the focus, native Wayland ones included.
#pragma once

#include <memory>

#include "base/error.hpp"
#include "platform/hotkeys.hpp"

namespace brivet::platform {

// Connects to the portal; null when this desktop offers no GlobalShortcuts
// portal (or no session bus at all). The service must then be used from the
// thread that opened it: registering waits there for the desktop's answer,
// and pump() hands over the presses the desktop reported since.
Result<std::unique_ptr<HotkeyService>> open_portal_hotkey_service();

}  // namespace brivet::platform
