// The application state of a process that runs commands without the
// recorder or windows (brivet-invoke, tests): settings loaded from the
// settings file, the live settings, a hotkey status, and the save_config
// steps of the other areas.
#pragma once

#include <memory>

#include "base/error.hpp"
#include "main/app_state.hpp"
#include "platform/autostart.hpp"

namespace brivet {

Result<std::unique_ptr<AppState>> make_headless_state(std::shared_ptr<platform::Autostart> autostart);

}  // namespace brivet
