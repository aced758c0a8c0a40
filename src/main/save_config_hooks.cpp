#include "main/save_config_hooks.hpp"

#include "main/commands/library_commands.hpp"
#include "pipeline/storage_stats.hpp"

namespace brivet {

void install_save_config_hooks(AppState& state, std::shared_ptr<platform::Autostart> autostart) {
    state.on_retention_after_save = retention_after_save;
    state.on_storage_stats_changed = invalidate_storage_stats;
    state.on_launch_at_login = [autostart = std::move(autostart)](bool enabled) { return autostart->set_enabled(enabled); };
}

}  // namespace brivet
