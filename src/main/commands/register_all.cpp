/*
 * Fills the command table by calling each area's registration function once, from settings first
 * to shell last.
 */
#include "main/commands/register.hpp"

namespace brivet {

void register_all_commands(CommandTable& table) {
    register_settings_commands(table);
    register_library_commands(table);
    register_edit_commands(table);
    register_recording_commands(table);
    register_detect_commands(table);
    register_cloud_commands(table);
    register_share_commands(table);
    register_shell_commands(table);
}

}  // namespace brivet
