// Per-user folders as the platform defines them.
#pragma once

#include <filesystem>
#include <optional>

namespace brivet::platform {

namespace fs = std::filesystem;

// The user's home folder: $HOME, else the account's home directory.
fs::path home_folder();

// The user's Videos folder as the desktop names it (XDG_VIDEOS_DIR of
// user-dirs.dirs), when it names one; it may be the home folder itself.
std::optional<fs::path> user_videos_folder();

// The base folder for per-user application data ($XDG_DATA_HOME, else
// ~/.local/share on Linux).
fs::path user_data_base();

// The base folder for per-user configuration ($XDG_CONFIG_HOME, else
// ~/.config on Linux).
fs::path user_config_base();

// The folder of the running executable, when it can be determined.
std::optional<fs::path> executable_folder();

}  // namespace brivet::platform
