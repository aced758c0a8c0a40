/*
 * Decides on each pass which running processes of listed games are new, and announces each one
 * with a ready notice. pass reloads the settings, lists the processes and gives each matching
 * process a key: its pid, plus the place id for the roblox_player_exe client. A key already in
 * announced_ is not announced again, and keys not seen in a pass are erased at its end.
 * roblox_wait_start_ records when an unannounced client without a place was first seen; it
 * persists across passes until an announcement is made or the last game leaves. game_watcher_main
 * runs passes forever on one watcher, so this state carries over.
 */
#include "detect/game_watcher.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <thread>

#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace {

// A Roblox client that names no place is announced only after this long, so
// that its place has time to show up in its logs.
constexpr std::chrono::seconds roblox_place_wait{25};

}  // namespace

std::uint32_t ready_minutes(std::uint32_t buffer_secs) {
    // Rounds halves away from zero: 90 s is 1.5, giving 2; 29 s is about 0.48, giving 0, which the
    // max below raises to 1.
    const double minutes = std::round(static_cast<double>(buffer_secs) / 60.0);
    const double limited = std::min(minutes, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(limited));
}

OverlayPayload ready_notice(const Config& settings, const std::string& game, const std::string& icon) {
    const std::uint32_t minutes = ready_minutes(settings.buffer_secs);
    OverlayPayload notice;
    notice.kind = "ready";
    notice.text = "Ready to clip";
    // Exactly one minute gets the singular phrase; otherwise, for example, 300 s gives "Clip the
    // last 5 minutes".
    notice.hint = minutes == 1 ? std::string("Clip the last minute") : fmt::format("Clip the last {} minutes", minutes);
    notice.hotkey = settings.hotkey;
    notice.game = game;
    notice.icon = icon;
    // Display time in milliseconds, 4.5 s.
    notice.ms = 4500;
    return notice;
}

void GameWatcher::pass() {
    auto settings = deps_.load_settings();
    // Unreadable settings skip the pass and leave announced_ as it was, so running games are not
    // announced again.
    if (!settings) return;
    // With the notice off or no games listed, announced_ is emptied, so any game still running is
    // announced again once this changes.
    if (!settings->game_hud_enabled || settings->game_apps.empty()) {
        announced_.clear();
        return;
    }
    auto processes = deps_.list_processes();
    // A failed process listing also leaves all state as it was.
    if (!processes) return;

    std::unordered_set<std::string> present;
    // A process matching several listed games is visited once per game, but its key is announced
    // only once.
    for (const GameApp& game : settings->game_apps) {
        for (const platform::ProcessEntry& p : *processes) {
            if (!exe_name_matches(game.exe, p.exe)) continue;

            std::string key;
            bool roblox = false;
            if (exe_name_matches(roblox_player_exe, p.exe)) {
                roblox = true;
                // The place is looked up on every pass for each matching client, so joining
                // another place gives a new key and a new announcement; for example, pid 4120 in
                // place 1818 gives "4120:1818".
                if (auto place = deps_.places->find_place_id()) {
                    key = fmt::format("{}:{}", p.pid, *place);
                } else {
                    key = fmt::format("{}", p.pid);
                    // A client announced without a place stays announced for
                    // as long as it runs; only a new one waits.
                    if (!announced_.contains(key)) {
                        const auto now = deps_.now();
                        // The wait starts the first time a new client without a place is seen and
                        // is shared by all such clients; until 25 s have passed the process is
                        // skipped entirely, not even marked present.
                        if (!roblox_wait_start_) roblox_wait_start_ = now;
                        if (std::chrono::duration_cast<std::chrono::seconds>(now - *roblox_wait_start_) <
                            roblox_place_wait) {
                            continue;
                        }
                    }
                }
            } else {
                key = fmt::format("{}", p.pid);
            }

            // Marked present before the announced check, so the erase below keeps keys that were
            // already announced.
            present.insert(key);
            if (announced_.contains(key)) continue;
            announced_.insert(key);
            roblox_wait_start_.reset();

            std::string name;
            if (roblox) {
                // Names the place, allowing a web lookup, with a fixed fallback name when none is
                // found.
                name = deps_.places->current_place_name(true).value_or("Roblox");
            } else if (!game.name.empty()) {
                name = game.name;
            } else {
                // Otherwise the executable name without ".exe" is shown.
                name = strip_trailing(p.exe, ".exe");
            }
            // icon_for is optional; without it the notice carries an empty icon.
            const std::string icon = deps_.icon_for ? deps_.icon_for(game, p.exe) : std::string();

            deps_.set_current_game(name, icon);
            deps_.show_overlay(ready_notice(*settings, name, icon));
            roblox_wait_start_.reset();
        }
    }

    // Taken before the erase, so the clean-up below runs once when the last game leaves, not on
    // every idle pass.
    const bool had_announced = !announced_.empty();
    std::erase_if(announced_, [&](const std::string& key) { return !present.contains(key); });
    if (present.empty() && had_announced) {
        // Clears the place cache and the wait so a later client starts fresh; the empty texts mark
        // that no game is current.
        deps_.places->reset_place_cache();
        roblox_wait_start_.reset();
        deps_.set_current_game("", "");
    }
}

// The sleep comes before each pass, so the first pass runs 1.5 s after start; the watcher lives on
// this stack, keeping its state across passes.
void game_watcher_main(GameWatcherDeps deps, std::function<void()> each_pass) {
    GameWatcher watcher(std::move(deps));
    while (true) {
        std::this_thread::sleep_for(game_watcher_interval);
        if (each_pass) each_pass();
        watcher.pass();
    }
}

}  // namespace brivet::detect
