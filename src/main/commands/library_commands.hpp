// The clip library's commands, and the glue that gives the library's
// workers what they need from the application state.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "library/retention.hpp"
#include "main/app_state.hpp"
#include "main/command_table.hpp"

namespace brivet {

void register_library_commands(CommandTable& table);

// The retention limits of a settings record.
RetentionLimits retention_limits_of(const Config& config);

// The clean-up step of save_config (AppState::on_retention_after_save).
std::vector<std::filesystem::path> retention_after_save(const RetentionSweepRequest& request);

// What the retention thread reads: the live clip folder and the limits from
// the settings file.
RetentionSource retention_source(std::filesystem::path settings_path, std::shared_ptr<SharedLiveSettings> live);

}  // namespace brivet
