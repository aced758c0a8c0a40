// Registration of every area's commands in the command table.
#pragma once

#include "main/command_table.hpp"

namespace brivet {

void register_all_commands(CommandTable& table);
void register_cloud_commands(CommandTable& table);
void register_share_commands(CommandTable& table);
void register_shell_commands(CommandTable& table);

void register_settings_commands(CommandTable& table);
void register_library_commands(CommandTable& table);
void register_edit_commands(CommandTable& table);
void register_recording_commands(CommandTable& table);
void register_detect_commands(CommandTable& table);

}  // namespace brivet
