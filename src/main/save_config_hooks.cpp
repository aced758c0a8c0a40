#include "main/save_config_hooks.hpp"

#include "main/commands/library_commands.hpp"

namespace brivet {

void install_save_config_hooks(AppState& state) {
    state.on_retention_after_save = retention_after_save;
}

}  // namespace brivet
