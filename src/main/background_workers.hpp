// The detached workers main starts once recording runs: the start-up
// indexing of the clip folder, the upload thread and the retention thread.
#pragma once

#include <filesystem>

#include "main/app_state.hpp"

namespace brivet {

// Throws std::system_error when a thread cannot be started.
void start_background_workers(const AppState& state, const std::filesystem::path& clip_dir);

}  // namespace brivet
