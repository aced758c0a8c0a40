// Fills AppState's save_config steps that belong to other areas (login
// autostart, retention sweep). Called by start-up and by the headless tools,
// so both run the same steps.
#pragma once

#include <memory>

#include "main/app_state.hpp"
#include "platform/autostart.hpp"

namespace brivet {

void install_save_config_hooks(AppState& state, std::shared_ptr<platform::Autostart> autostart);

}  // namespace brivet
