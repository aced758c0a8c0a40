// The program's data folder "com.tamso.brivet" under the per-user data base
// folder, and the move of an earlier release's subfolders into it.
#pragma once

#include <filesystem>

namespace brivet {

namespace fs = std::filesystem;

// LOCALAPPDATA when set and not empty, else $XDG_DATA_HOME, else
// ~/.local/share. Never the shared temporary folder.
fs::path data_base_dir();

// The data folder. When the earlier release's folder "com.tamso.dulo" exists
// beside it, its subfolders whisper, cues, icon-cache and share are moved in
// (each only when nothing of that name exists yet). Never fails; problems are
// logged. Creates nothing else.
fs::path data_dir();
// The same under a given base folder.
fs::path data_dir_in(const fs::path& base);

}  // namespace brivet
