#include "main/save_config_hooks.hpp"

#include "main/commands/library_commands.hpp"
#include "pipeline/storage_stats.hpp"
#include "platform/linux/autostart_xdg.hpp"

namespace brivet {

void install_save_config_hooks(AppState& state) {
    state.on_retention_after_save = retention_after_save;
    state.on_storage_stats_changed = invalidate_storage_stats;
    state.on_launch_at_login = [](bool enabled) { return XdgAutostart().set_enabled(enabled); };
}

}  // namespace brivet
