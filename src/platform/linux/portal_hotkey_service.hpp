// The save shortcut bound through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts): the desktop itself tells us of a
// press, whichever window has the focus, native Wayland ones included.
#pragma once

#include <memory>

#include "base/error.hpp"
#include "platform/hotkeys.hpp"
#include "platform/linux/portal_request.hpp"

namespace brivet::platform {

// Connects to the portal; null when this desktop offers no GlobalShortcuts
// portal (or no session bus at all). The service must then be used from the
// thread that opened it. Registering only asks the desktop (which may ask
// the user before it answers, for as long as `waits` allow): the answer
// arrives through pump() and is handed over by settled(), so the thread
// keeps pumping its other shortcuts meanwhile.
Result<std::unique_ptr<HotkeyService>> open_portal_hotkey_service(portal::PortalWaits waits = {});

}  // namespace brivet::platform
