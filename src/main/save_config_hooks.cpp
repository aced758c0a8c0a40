/*
 * Sets AppState's two save_config callbacks; the launch-at-login lambda owns the autostart,
 * keeping it alive.
 */
#include "main/save_config_hooks.hpp"

#include "main/commands/library_commands.hpp"

namespace brivet {

void install_save_config_hooks(AppState& state, std::shared_ptr<platform::Autostart> autostart) {
    state.on_retention_after_save = retention_after_save;
    state.on_launch_at_login = [autostart = std::move(autostart)](bool enabled) {
        return autostart->set_enabled(enabled);
    };
}

}  // namespace brivet
