/*
 * Detection owns the platform services and the per-process state (Roblox place caches, the
 * current-game slot, the last program in front, the icon cache folder), and passes them to the
 * free functions of the foreground and executable-path code. Commands call its methods directly; a
 * save gets a DetectedForeground that calls back into it. start_game_watcher hands the watcher
 * thread lambdas that hold copies of the shared_ptr, so the instance outlives any caller that
 * drops its own copy. The watcher's callback writes last_foreground_, and foreground_app_for_pages
 * reads it back when this program's window is in front.
 */
#include "detect/detection.hpp"

#include <thread>

#include "base/named_thread.hpp"
#include "config/data_folder.hpp"
#include "detect/exe_path.hpp"
#include "detect/game_watcher.hpp"
#include "detect/icon_cache.hpp"
#include "detect/roblox_logs.hpp"
#include "detect/text_rules.hpp"
#include "detect/title_label.hpp"
#include "shell/app_handle.hpp"

namespace brivet::detect {

namespace {

// Holds a reference, not ownership: the Detection must outlive every object foreground_info
// returns.
class DetectedForeground : public ForegroundInfo {
public:
    explicit DetectedForeground(Detection& d) : d_(d) {}
    std::optional<std::string> foreground_title() override { return d_.foreground_title(); }
    // The detected game, else the label the window's title gives.
    std::optional<std::string> foreground_game_name() override {
        // Web look-ups are allowed here. The title fallback applies when no game label comes back,
        // for example when the title only repeats the executable's name. The title is converted
        // lossily before game_label_from_title reads it.
        if (auto game = d_.foreground_game_name(true)) return game;
        if (auto title = d_.foreground_title()) return game_label_from_title(utf8_lossy(*title));
        return std::nullopt;
    }

private:
    Detection& d_;
};

}  // namespace

// The places cache gets the logs folder as a callable rather than a fixed path.
Detection::Detection(platform::DetectionServices services, fs::path icon_cache, RobloxWebApi web)
    : services_(std::move(services)),
      icon_cache_(std::move(icon_cache)),
      places_([] { return roblox_logs_folder(); }, std::move(web)) {}

std::optional<WindowApp> Detection::foreground_app_for_pages() {
    return detect::foreground_app_for_pages(*services_.windows, last_foreground_);
}

std::optional<std::string> Detection::foreground_title() { return foreground_window_title(*services_.windows); }

std::vector<WindowApp> Detection::windowed_apps() { return enum_app_windows(*services_.windows); }

std::optional<std::string> Detection::foreground_game_name(bool allow_lookup) {
    return detect::foreground_game_name(*services_.windows, places_, allow_lookup);
}

std::optional<std::string> Detection::status_game_name() {
    return detect::status_game_name(*services_.windows, places_);
}

Result<std::string> Detection::icon_for_path(const std::string& exe_path) {
    return icon_png_for(exe_path, icon_cache_, *services_.icons);
}

// The program is resolved by resolve_exe_path's order (running, search path, installed, known
// layouts); only a failed resolution gives the "could not locate" error, and icon errors come from
// icon_for_path.
Result<std::string> Detection::icon_for_exe(const std::string& exe_name) {
    auto path =
        resolve_exe_path(ProcessView{*services_.processes, *services_.images, services_.programs.get()}, exe_name);
    if (!path) return failf("could not locate {} on this PC", exe_name);
    return icon_for_path(*path);
}

// Every failure is swallowed and falls through to the next source. An empty configured path skips
// the first try, and "" comes back when both tries fail.
std::string Detection::icon_for_game(const GameApp& game, const std::string& process_exe) {
    if (!game.path.empty()) {
        if (auto icon = icon_for_path(game.path)) return *icon;
    }
    if (auto path = resolve_exe_path(ProcessView{*services_.processes, *services_.images, services_.programs.get()},
                                     process_exe)) {
        if (auto icon = icon_for_path(*path)) return *icon;
    }
    return {};
}

std::unique_ptr<ForegroundInfo> Detection::foreground_info() { return std::make_unique<DetectedForeground>(*this); }

std::shared_ptr<Detection> make_detection(platform::DetectionServices services) {
    RobloxWebApi web;
    // Place-name look-ups go over HTTPS through fetch_json_over_https.
    web.fetch_json = fetch_json_over_https;
    return std::make_shared<Detection>(std::move(services), icon_cache_dir(data_dir()), std::move(web));
}

void start_game_watcher(std::shared_ptr<Detection> detection, AppHandle& app, fs::path settings_path) {
    GameWatcherDeps deps;
    // settings_path is captured by value, so each call reloads the file from that path.
    deps.load_settings = [settings_path] { return load_config(settings_path); };
    // Each lambda holds its own shared_ptr copy, which keeps the Detection alive for the detached
    // thread.
    deps.list_processes = [detection] { return detection->process_snapshot(); };
    // A raw pointer into the Detection; it stays valid because the thread's lambda also holds the
    // shared_ptr.
    deps.places = &detection->places();
    deps.icon_for = [detection](const GameApp& game, const std::string& exe) {
        return detection->icon_for_game(game, exe);
    };
    deps.set_current_game = [detection](const std::string& game, const std::string& icon) {
        detection->current_game().set({game, icon});
    };
    // Captures app by reference, which is why app must live as long as the process.
    deps.show_overlay = [&app](const OverlayPayload& notice) { app.show_overlay(notice); };
    // The thread is detached and never joined; it runs until the process ends.
    start_named_thread("game-watch", [deps = std::move(deps), detection]() mutable {
        game_watcher_main(std::move(deps), [detection] { detection->last_foreground().note(detection->windows()); });
    }).detach();
}

}  // namespace brivet::detect
