// The global hotkey as a key grab on the X root window.
#pragma once

#include <memory>

#include "base/error.hpp"
#include "platform/hotkeys.hpp"

namespace brivet::platform {

// Connects to the X display; the service must then be used from one thread.
Result<std::unique_ptr<HotkeyService>> make_x11_hotkey_service();

}  // namespace brivet::platform
