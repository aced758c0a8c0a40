/*
 * Builds the proposed game list from what launchers keep on disk. scan_installed_games runs five
 * scanners in a fixed order into one GameMap. add_game_app keys entries by lower-cased executable
 * file name and keeps the first, so earlier scanners win duplicates. Where a record gives only a
 * folder, pick_game_exe chooses the executable. game_scan_roots_from_env fills the roots from
 * environment variables, and the result is sorted by lower-cased name.
 */
#include "detect/installed_games.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/unicode_text.hpp"
#include "detect/folder_probe.hpp"
#include "detect/game_exe_pick.hpp"
#include "detect/steam_library.hpp"
#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace {

// Files that cannot be read or are not valid UTF-8 count as absent, so each scanner just skips
// them.
std::optional<std::string> read_text(const fs::path& p) {
    auto text = read_file(p);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

// Joined under PROGRAMFILES and PROGRAMFILES(X86); each subfolder of these is taken as one game.
constexpr std::array launcher_subfolders = {"Epic Games",
                                            "GOG Galaxy/Games",
                                            "Origin Games",
                                            "EA Games",
                                            "Rockstar Games",
                                            "Riot Games",
                                            "Ubisoft/Ubisoft Game Launcher/games",
                                            "Battle.net",
                                            "WindowsApps"};

// Compared whole against the lower-cased folder name, unlike the substring lists in game_exe_pick:
// "redist" here skips only a folder named exactly that.
constexpr std::array not_game_folders = {"_commonredist",
                                         "redist",
                                         "directx",
                                         "dotnet",
                                         "vcredist",
                                         "easyanticheat",
                                         "battleye",
                                         "support",
                                         ".egstore",
                                         "prerequisites",
                                         "launcher",
                                         "battle.net",
                                         "social club",
                                         "epic games launcher",
                                         "epic online services",
                                         "ubisoft game launcher"};

// Only the first root with a steamapps folder is used; later roots are ignored even when they hold
// games.
void scan_steam(const GameScanRoots& roots, GameMap& games) {
    std::optional<fs::path> root;
    for (const auto& r : roots.steam_roots) {
        if (is_folder(r / "steamapps")) {
            root = r;
            break;
        }
    }
    if (!root) return;

    // The root is the first library; paths from libraryfolders.vdf are added when they have a
    // steamapps folder and are not already listed.
    std::vector<fs::path> libraries{*root};
    if (auto vdf = read_text(*root / "steamapps" / "libraryfolders.vdf")) {
        for (const auto& text : vdf_library_paths(*vdf)) {
            fs::path lib(text);
            if (!is_folder(lib / "steamapps")) continue;
            if (std::find(libraries.begin(), libraries.end(), lib) == libraries.end()) libraries.push_back(lib);
        }
    }

    for (const auto& lib : libraries) {
        for (const auto& entry : list_folder(lib / "steamapps")) {
            const std::string file = entry.path().filename().string();
            // Only appmanifest_*.acf files are read as app manifests.
            if (!file.starts_with("appmanifest_") || !file.ends_with(".acf")) continue;
            auto manifest = read_text(entry.path());
            if (!manifest) continue;
            auto name = read_acf_value(*manifest, "name");
            auto installdir = read_acf_value(*manifest, "installdir");
            // Manifests missing a name or install folder, or naming an excluded app, are skipped.
            if (!name || !installdir || is_excluded_app(*name)) continue;
            // The game folder is searched under the same library as its manifest.
            if (auto exe = pick_game_exe(lib / "steamapps" / "common" / *installdir, *name)) {
                add_game_app(games, *name, *exe);
            }
        }
    }
}

// Missing or non-string fields read as empty, which the caller treats as absent.
std::string json_text_field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

void scan_epic(const GameScanRoots& roots, GameMap& games) {
    if (!roots.epic_manifests) return;
    for (const auto& entry : list_folder(*roots.epic_manifests)) {
        if (entry.path().extension() != ".item") continue;
        auto text = read_text(entry.path());
        if (!text) continue;
        // Parsing without exceptions yields a discarded value on bad JSON instead of throwing.
        Json manifest = Json::parse(*text, nullptr, false);
        if (manifest.is_discarded() || !manifest.is_object()) continue;
        const std::string name = json_text_field(manifest, "DisplayName");
        const std::string location = json_text_field(manifest, "InstallLocation");
        const std::string launch = json_text_field(manifest, "LaunchExecutable");
        if (name.empty() || location.empty()) continue;
        std::optional<fs::path> exe;
        // The manifest's launch path is used when set and naming an existing file; otherwise the
        // install folder is searched.
        if (fs::path direct = fs::path(location) / launch; !launch.empty() && is_file(direct)) {
            exe = direct;
        } else {
            exe = pick_game_exe(location, name);
        }
        if (exe) add_game_app(games, name, *exe);
    }
}

void scan_launcher_folders(const GameScanRoots& roots, GameMap& games) {
    for (const auto& folder : roots.launcher_folders) {
        for (const auto& entry : list_folder(folder)) {
            std::error_code ec;
            if (!entry.is_directory(ec)) continue;
            // utf8_lossy keeps the name usable when the folder name is not valid UTF-8.
            const std::string name = utf8_lossy(entry.path().filename().string());
            // Folders whose names begin with a dot are skipped.
            if (name.starts_with(".")) continue;
            const std::string lowered = lower_unicode(name);
            if (std::find(not_game_folders.begin(), not_game_folders.end(), lowered) != not_game_folders.end()) {
                continue;
            }
            if (is_excluded_app(name)) continue;
            const fs::path content = entry.path() / "Content";
            // A Content subfolder, when present, is searched instead of the folder itself.
            const fs::path game_folder = is_folder(content) ? content : entry.path();
            // The folder name serves as the game name both for the executable match and for the
            // entry.
            if (auto exe = pick_game_exe(game_folder, name)) add_game_app(games, name, *exe);
        }
    }
}

void scan_roblox(const GameScanRoots& roots, GameMap& games) {
    if (!roots.roblox_versions) return;
    // The first version folder, in the order list_folder returns them, that holds the client
    // executable is taken.
    for (const auto& entry : list_folder(*roots.roblox_versions)) {
        const fs::path exe = entry.path() / "RobloxPlayerBeta.exe";
        if (is_file(exe)) {
            add_game_app(games, "Roblox", exe);
            return;
        }
    }
}

void scan_minecraft(const GameScanRoots& roots, GameMap& games) {
    // The first existing launcher wins, so PROGRAMFILES(X86) comes before PROGRAMFILES.
    for (const auto& exe : roots.minecraft_launchers) {
        if (is_file(exe)) {
            add_game_app(games, "Minecraft", exe);
            return;
        }
    }
}

}  // namespace

GameScanRoots game_scan_roots_from_env() {
    GameScanRoots roots;
    // Unset variables give nullopt, and their roots are left out.
    const auto pf86 = env_path("PROGRAMFILES(X86)");
    const auto pf = env_path("PROGRAMFILES");
    if (pf86) roots.steam_roots.push_back(*pf86 / "Steam");
    if (pf) roots.steam_roots.push_back(*pf / "Steam");
    if (auto home = env_path("HOME")) {
        roots.steam_roots.push_back(*home / ".steam" / "steam");
        roots.steam_roots.push_back(*home / ".local" / "share" / "Steam");
    }
    if (auto data = env_path("PROGRAMDATA")) {
        roots.epic_manifests = *data / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    }
    if (auto drive = env_path("SYSTEMDRIVE")) roots.launcher_folders.push_back(*drive / "XboxGames");
    // Launcher folders list PROGRAMFILES before PROGRAMFILES(X86), the reverse of the Steam and
    // Minecraft order.
    for (const auto& base : {pf, pf86}) {
        if (!base) continue;
        for (const char* sub : launcher_subfolders) roots.launcher_folders.push_back(*base / sub);
    }
    if (auto local = env_path("LOCALAPPDATA")) roots.roblox_versions = *local / "Roblox" / "Versions";
    for (const auto& base : {pf86, pf}) {
        if (base) roots.minecraft_launchers.push_back(*base / "Minecraft Launcher" / "MinecraftLauncher.exe");
    }
    return roots;
}

void add_game_app(GameMap& games, std::string_view name, const fs::path& exe) {
    // A path ending in a separator has no file name and is refused.
    if (!exe.has_filename()) return;
    const std::string exe_name = utf8_lossy(exe.filename().string());
    const std::string trimmed(trim_unicode_space(name));
    // The name is checked after trimming, so a name of spaces only is refused.
    if (trimmed.empty() || is_excluded_app(trimmed)) return;
    const std::string path_text = utf8_lossy(exe.string());
    const std::string lowered_path = lower_unicode(path_text);
    // Paths inside a .egstore folder or a launcher/portal folder are refused, with either
    // separator style.
    if (lowered_path.find(".egstore") != std::string::npos ||
        lowered_path.find("\\launcher\\portal") != std::string::npos ||
        lowered_path.find("/launcher/portal") != std::string::npos) {
        return;
    }
    // try_emplace keeps the first entry under a key, so of two games whose executables share a
    // file name, only the first scanned survives.
    games.try_emplace(lower_unicode(exe_name), GameApp{trimmed, exe_name, path_text});
}

std::vector<GameApp> scan_installed_games(const GameScanRoots& roots) {
    GameMap games;
    scan_steam(roots, games);
    scan_epic(roots, games);
    scan_launcher_folders(roots, games);
    scan_roblox(roots, games);
    scan_minecraft(roots, games);

    std::vector<GameApp> out;
    out.reserve(games.size());
    for (auto& [key, game] : games) out.push_back(std::move(game));
    // The map iterates by executable key; a stable sort keeps that order among names equal after
    // lower-casing.
    std::stable_sort(out.begin(), out.end(),
                     [](const GameApp& a, const GameApp& b) { return lower_unicode(a.name) < lower_unicode(b.name); });
    return out;
}

}  // namespace brivet::detect
