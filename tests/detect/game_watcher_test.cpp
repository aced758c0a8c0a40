/*
 * Drives GameWatcher through a Watch harness. Its injected dependencies read settings, a process
 * list, a fake places source and a clock from plain fields, and record overlay notices and the
 * current-game slot. Each pass() reloads settings and processes, announces each matching process
 * once (once per place for Roblox), and fills the slot. The slot is emptied when no configured
 * game runs. Tests edit the fields between passes to model games starting and exiting, the HUD
 * toggling and failed loads. They also pin down ready_minutes rounding and the ready_notice
 * payload.
 */
#include "detect/game_watcher.hpp"

#include <gtest/gtest.h>

#include "detect/current_game.hpp"
#include "fake_desktop.hpp"

namespace brivet::detect {
namespace {

using namespace std::chrono_literals;
using platform::ProcessEntry;

// Every field precedes watcher, so each exists before deps() captures this. The lambdas read the
// fields on every call, so edits take effect on the next pass.
struct Watch {
    Config settings = [] {
        Config c;
        c.buffer_secs = 120;
        c.hotkey = "Ctrl+F9";
        return c;
    }();
    bool settings_broken = false;
    std::vector<ProcessEntry> processes;
    bool processes_broken = false;
    testing::FakePlaces places;
    std::chrono::steady_clock::time_point now{};
    std::vector<OverlayPayload> notices;
    CurrentGameInfo slot;
    GameWatcher watcher{deps()};

    GameWatcherDeps deps() {
        GameWatcherDeps d;
        d.load_settings = [this]() -> Result<Config> {
            if (settings_broken) return fail("unreadable");
            return settings;
        };
        d.list_processes = [this]() -> Result<std::vector<ProcessEntry>> {
            if (processes_broken) return fail("no snapshot");
            return processes;
        };
        d.places = &places;
        d.icon_for = [](const GameApp& game, const std::string& exe) {
            // The icon path shows which case applied: no configured path gives a name built from
            // the exe, a configured path gives a fixed one.
            return game.path.empty() ? "/icons/" + exe + ".png" : "/icons/configured.png";
        };
        d.set_current_game = [this](const std::string& game, const std::string& icon) { slot = {game, icon}; };
        d.show_overlay = [this](const OverlayPayload& n) { notices.push_back(n); };
        d.now = [this] { return now; };
        return d;
    }
    std::vector<std::string> games_announced() const {
        std::vector<std::string> out;
        for (const auto& n : notices) out.push_back(n.game);
        return out;
    }
};

TEST(ReadyNotice, MinutesRoundHalvesAwayFromZeroAndAreAtLeastOne) {
    // Rounds to the nearest minute with halves up: 90 s is 1.5, giving 2; 89 gives 1; 150 is 2.5,
    // giving 3. Anything below 90, including 0, gives 1.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{90, 2}, {89, 1},  {30, 1}, {29, 1},
                                                             {0, 1},  {150, 3}, {60, 1}, {120, 2}};
    for (auto [secs, minutes] : cases) EXPECT_EQ(ready_minutes(secs), minutes) << secs;

    Config c;
    c.hotkey = "Alt+F10";
    c.buffer_secs = 60;
    EXPECT_EQ(ready_notice(c, "Celeste", "/i.png"),
              (OverlayPayload{"ready", "Ready to clip", "Clip the last minute", "Alt+F10", "Celeste", "/i.png", 4500}));
    c.buffer_secs = 120;
    // Exactly 60 s reads "the last minute" above, while 120 s reads as a plural count.
    EXPECT_EQ(ready_notice(c, "g", "").hint, "Clip the last 2 minutes");
}

TEST(GameWatcher, AnnouncesEachNewProcessOnceAndEmptiesTheSlotWhenTheGameIsGone) {
    Watch w;
    w.settings.game_apps = {{"", "Game.exe", ""}};
    // bash matches nothing. game.exe matches the configured Game.exe ignoring case, and with no
    // configured name it is shown as its exe name without ".exe".
    w.processes = {{100, 1, "bash"}, {200, 1, "game.exe"}};
    w.watcher.pass();
    // A second pass over the same pid 200 adds no notice.
    w.watcher.pass();
    ASSERT_EQ(w.notices.size(), 1u);
    EXPECT_EQ(w.notices[0], (OverlayPayload{"ready", "Ready to clip", "Clip the last 2 minutes", "Ctrl+F9", "game",
                                            "/icons/game.exe.png", 4500}));
    EXPECT_EQ(w.slot, (CurrentGameInfo{"game", "/icons/game.exe.png"}));

    // It exits: the slot empties; started again it is a new process.
    w.processes = {{100, 1, "bash"}};
    w.watcher.pass();
    EXPECT_EQ(w.slot, CurrentGameInfo{});
    // Emptying the slot also resets the places cache once.
    EXPECT_EQ(w.places.resets, 1);
    // Pid 300 is a new process, so the same executable is announced again.
    w.processes = {{300, 1, "game.exe"}};
    w.watcher.pass();
    EXPECT_EQ(w.notices.size(), 2u);
}

TEST(GameWatcher, NamesAndOrderFollowTheGameList) {
    Watch w;
    w.settings.game_apps = {
        {"Hollow Knight", "hollow_knight.exe", "/g/hk"}, {"", "Celeste.exe", ""}, {"Again", "CELESTE.EXE", ""}};
    // Native programs match the configured Windows name without ".exe".
    w.processes = {{10, 1, "Celeste"}, {11, 1, "hollow_knight"}, {12, 1, "Celeste"}, {13, 1, "GAME.EXE"}};
    w.watcher.pass();
    // Each process takes the first list entry whose exe fits, so both Celeste pids show "Celeste",
    // never "Again". GAME.EXE is not listed. Notices follow the game list, not process order, so
    // Hollow Knight comes first and Celeste last fills the slot.
    EXPECT_EQ(w.games_announced(), (std::vector<std::string>{"Hollow Knight", "Celeste", "Celeste"}));
    // Hollow Knight has a configured path, so it gets the configured icon.
    EXPECT_EQ(w.notices[0].icon, "/icons/configured.png");
    EXPECT_EQ(w.slot.game, "Celeste");

    Watch upper;
    upper.settings.game_apps = {{"", "GAME.EXE", ""}};
    upper.processes = {{13, 1, "GAME.EXE"}};
    upper.watcher.pass();
    // Here the upper-case ".EXE" stays in the shown name.
    EXPECT_EQ(upper.games_announced(), std::vector<std::string>{"GAME.EXE"});
}

TEST(GameWatcher, SwitchedOffForgetsButKeepsTheSlot) {
    Watch w;
    w.settings.game_apps = {{"G", "g.exe", ""}};
    w.processes = {{5, 1, "g.exe"}};
    w.watcher.pass();
    // Turning the HUD off clears the announced set but leaves the slot. Turning it back on
    // announces the still-running pid 5 again.
    w.settings.game_hud_enabled = false;
    w.watcher.pass();
    EXPECT_TRUE(w.watcher.announced().empty());
    EXPECT_EQ(w.slot.game, "G");
    w.settings.game_hud_enabled = true;
    w.watcher.pass();
    EXPECT_EQ(w.notices.size(), 2u);

    // Unreadable settings or process list: nothing changes, nothing repeats.
    w.settings_broken = true;
    w.watcher.pass();
    w.settings_broken = false;
    w.processes_broken = true;
    w.watcher.pass();
    w.processes_broken = false;
    w.watcher.pass();
    // Failed loads leave the announced set and slot as they were, so the next good pass repeats
    // nothing.
    EXPECT_EQ(w.notices.size(), 2u);
    EXPECT_EQ(w.slot.game, "G");

    // An empty game list also clears the announced set.
    w.settings.game_apps.clear();
    w.watcher.pass();
    EXPECT_TRUE(w.watcher.announced().empty());
}

TEST(GameWatcher, RobloxIsAnnouncedPerPlace) {
    Watch w;
    w.settings.game_apps = {{"", "RobloxPlayerBeta.exe", ""}};
    w.processes = {{42, 1, "RobloxPlayerBeta.exe"}};
    w.places.place_id = 123;
    w.places.web[123] = "Obby";
    w.places.web[456] = "Tower";
    w.watcher.pass();
    w.places.place_id = 456;
    w.watcher.pass();
    w.watcher.pass();
    EXPECT_EQ(w.games_announced(), (std::vector<std::string>{"Obby", "Tower"}));
    // Keys are "pid:place". Moving to place 456 replaces 42:123 rather than adding to it, and the
    // third pass adds nothing.
    EXPECT_EQ(w.watcher.announced(), (std::unordered_set<std::string>{"42:456"}));
}

TEST(GameWatcher, RobloxWithoutPlaceWaitsOnceThenStaysAnnounced) {
    Watch w;
    w.settings.game_apps = {{"", "RobloxPlayerBeta.exe", ""}};
    w.processes = {{42, 1, "RobloxPlayerBeta.exe"}};
    w.watcher.pass();
    // With no place id the Roblox notice waits: at 24 s nothing is announced or recorded.
    w.now += 24s;
    w.watcher.pass();
    EXPECT_TRUE(w.notices.empty());
    EXPECT_TRUE(w.watcher.announced().empty());
    w.now += 1s;
    w.watcher.pass();
    // At 25 s the plain "Roblox" name is announced.
    EXPECT_EQ(w.games_announced(), std::vector<std::string>{"Roblox"});
    // Announced once for the process: no new wait and no repeated notice.
    for (int i = 0; i < 40; ++i) {
        // Forty more passes span another 60 s.
        w.now += 1500ms;
        w.watcher.pass();
    }
    EXPECT_EQ(w.notices.size(), 1u);
    EXPECT_EQ(w.slot.game, "Roblox");
    // A place turns up: announced under its place.
    w.places.place_id = 9;
    // Place 9 is known locally, so it is announced by name without a web lookup.
    w.places.known[9] = "Jailbreak";
    w.watcher.pass();
    EXPECT_EQ(w.games_announced(), (std::vector<std::string>{"Roblox", "Jailbreak"}));
}

}  // namespace
}  // namespace brivet::detect
