// Game and application detection as the rest of the program uses it: the
// platform services it asks, and the process-wide state it keeps (Roblox
// caches, the current-game slot, the last program in front). One instance is
// made at start-up and shared by the commands, the game watcher, the save
// path and the status command.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"
#include "detect/current_game.hpp"
#include "detect/foreground.hpp"
#include "detect/roblox_places.hpp"
#include "detect/window_app.hpp"
#include "platform/detection_services.hpp"
#include "save/foreground_info.hpp"

namespace brivet {
class AppHandle;
}

namespace brivet::detect {

namespace fs = std::filesystem;

class Detection {
public:
    Detection(platform::DetectionServices services, fs::path icon_cache, RobloxWebApi web);

    platform::WindowSystem& windows() { return *services_.windows; }
    RobloxPlaces& places() { return places_; }
    CurrentGame& current_game() { return current_game_; }
    LastForeground& last_foreground() { return last_foreground_; }

    // get_foreground_app: the program in front (while this program's window is
    // in front, the last other one).
    std::optional<WindowApp> foreground_app_for_pages();
    std::optional<std::string> foreground_title();
    std::vector<WindowApp> windowed_apps();
    // The game label of the window in front; web look-ups only when allowed.
    std::optional<std::string> foreground_game_name(bool allow_lookup);
    // get_status's game: no web request.
    std::optional<std::string> status_game_name();

    // The cached icon of an executable (app_icon_for_path).
    Result<std::string> icon_for_path(const std::string& exe_path);
    // The cached icon of a program known by its file name (app_icon_for_exe).
    Result<std::string> icon_for_exe(const std::string& exe_name);
    // A watched game's icon: its configured path, else the running program's
    // resolved path; "" when neither gives one.
    std::string icon_for_game(const GameApp& game, const std::string& process_exe);

    Result<std::vector<platform::ProcessEntry>> process_snapshot() { return services_.processes->snapshot(); }

    // What a save asks about the window in front.
    std::unique_ptr<ForegroundInfo> foreground_info();

private:
    platform::DetectionServices services_;
    fs::path icon_cache_;
    RobloxPlaces places_;
    CurrentGame current_game_;
    LastForeground last_foreground_;
};

// Detection with the real Roblox web API and logs folder, and the icon cache
// in the program's data folder.
std::shared_ptr<Detection> make_detection(platform::DetectionServices services);

// Starts the game watcher on a detached thread of its own; it reads the
// settings file at settings_path on every pass and shows its notices through
// app, which must live as long as the process.
void start_game_watcher(std::shared_ptr<Detection> detection, AppHandle& app, fs::path settings_path);

}  // namespace brivet::detect
