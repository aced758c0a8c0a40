// The detached workers main starts once recording runs: the upload thread
// and the retention thread. (The start-up indexing of the clip folder starts
// with the shell, which passes on what it indexed to the pages.)
#pragma once

#include <filesystem>
#include <memory>

#include "main/app_state.hpp"

namespace brivet {

// Throws std::system_error when a thread cannot be started.
void start_background_workers(std::shared_ptr<SharedLiveSettings> live, const std::filesystem::path& settings_path);

}  // namespace brivet
