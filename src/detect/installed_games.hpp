// The scan of installed games: the places where game launchers keep their
// games, each turned into a proposed game list entry.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"

namespace brivet::detect {

namespace fs = std::filesystem;

// Where the scan looks, in its order.
struct GameScanRoots {
    // Steam installations; the first one that has a steamapps folder is used.
    std::vector<fs::path> steam_roots;
    // The Epic Games launcher's manifests folder.
    std::optional<fs::path> epic_manifests;
    // Folders whose subfolders are games (Xbox and the other launchers).
    std::vector<fs::path> launcher_folders;
    // The Roblox player's versions folder.
    std::optional<fs::path> roblox_versions;
    // The Minecraft launcher's executable, in order of preference.
    std::vector<fs::path> minecraft_launchers;
};

// The roots on this machine: the Steam installations under PROGRAMFILES(X86)
// and PROGRAMFILES, then ~/.steam/steam and ~/.local/share/Steam; Epic's
// manifests under PROGRAMDATA; Xbox games under SYSTEMDRIVE; the launcher
// folders under PROGRAMFILES and PROGRAMFILES(X86); Roblox under
// LOCALAPPDATA; Minecraft under PROGRAMFILES(X86) and PROGRAMFILES. A root
// whose variable is unset is left out.
GameScanRoots game_scan_roots_from_env();

using GameMap = std::map<std::string, GameApp>;

// Adds (name, executable) under the lower-cased executable file name, unless
// the name is empty or excluded, the path lies in a launcher's own folders, or
// that name was added before.
void add_game_app(GameMap& games, std::string_view name, const fs::path& exe);

// Every game found, sorted by lower-cased name. Never fails; whatever cannot
// be read is passed over.
std::vector<GameApp> scan_installed_games(const GameScanRoots& roots);

}  // namespace brivet::detect
