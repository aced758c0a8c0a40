// The game watcher: a background thread that notices when a game from the
// user's game list starts, records it as the current game and shows the
// "ready" notice over it. Every new process of a listed game is announced
// once; a Roblox client is announced once per place it joins.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"
#include "detect/place_names.hpp"
#include "platform/process_table.hpp"
#include "shell/overlay_payload.hpp"

namespace brivet::detect {

struct GameWatcherDeps {
    // The settings, read afresh on every pass.
    std::function<Result<Config>()> load_settings;
    std::function<Result<std::vector<platform::ProcessEntry>>()> list_processes;
    PlaceNames* places = nullptr;
    // The cached icon of a game's program ("" when there is none).
    std::function<std::string(const GameApp& game, const std::string& process_exe)> icon_for;
    // Replaces both texts of the current-game slot (empty texts: no game).
    std::function<void(const std::string& game, const std::string& icon)> set_current_game;
    std::function<void(const OverlayPayload& notice)> show_overlay;
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Whole minutes of the replay buffer as the notice names them: rounded, halves
// away from zero, at least 1.
std::uint32_t ready_minutes(std::uint32_t buffer_secs);

// The "ready" notice for a game.
OverlayPayload ready_notice(const Config& settings, const std::string& game, const std::string& icon);

class GameWatcher {
public:
    explicit GameWatcher(GameWatcherDeps deps) : deps_(std::move(deps)) {}

    // One pass: compares the running processes with the game list, announces
    // the games that appeared and forgets those that are gone.
    void pass();

    const std::unordered_set<std::string>& announced() const { return announced_; }

private:
    GameWatcherDeps deps_;
    std::unordered_set<std::string> announced_;
    std::optional<std::chrono::steady_clock::time_point> roblox_wait_start_;
};

// Time between passes.
inline constexpr std::chrono::milliseconds game_watcher_interval{1500};

// The thread body: sleeps, runs a pass, for the life of the process.
// `each_pass` runs first in every pass (it notes the window in front).
[[noreturn]] void game_watcher_main(GameWatcherDeps deps, std::function<void()> each_pass);

}  // namespace brivet::detect
