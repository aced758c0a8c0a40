/*
 * Tests how a bare program file name, usually with a ".exe" ending, is turned into a full path: a
 * running process's image path is preferred over files on disk, and the search path over known
 * install layouts under the per-user folder variables. Each test builds an Env that points those
 * variables and PATH into a scratch directory and feeds fake process tables and image paths
 * through a ProcessView, so only files the test writes can be found. Desktop entries come in
 * through a third ProcessView argument built by make_desktop_entry_programs from given data
 * folders and an explicit search path.
 */
#include "detect/exe_path.hpp"

#include <gtest/gtest.h>

#include "base/search_path.hpp"
#include "fake_desktop.hpp"
#include "platform/linux/desktop_entries.hpp"
#include "support/test_env.hpp"

namespace brivet::detect {
namespace {

namespace fs = std::filesystem;
using brivet::testing::FakeProcessImages;
using brivet::testing::FakeProcessTable;
using brivet::testing::ScopedEnv;
using brivet::testing::ScratchDir;
using brivet::testing::spit;

// Member order matters: the scratch directory is built first so every ScopedEnv can point into it,
// and the view is built last over the two fakes.
struct Env {
    ScratchDir dir;
    ScopedEnv local{"LOCALAPPDATA", (dir / "local").string()};
    ScopedEnv appdata{"APPDATA", (dir / "roaming").string()};
    ScopedEnv pf{"PROGRAMFILES", (dir / "pf").string()};
    // PATH has a relative entry between the two scratch folders.
    ScopedEnv path{"PATH", (dir / "bin").string() + ":relative:" + (dir / "bin2").string()};
    FakeProcessTable table;
    FakeProcessImages images;
    ProcessView view{table, images};

    // A program file (owner may run it).
    fs::path file(const std::string& rel) {
        // Creates parent folders and gives the owner read, write and execute rights, so the file
        // counts as a runnable program.
        const fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        spit(p, "x");
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
};

TEST(ExePath, RunningProcessWinsAndUnreadableOnesArePassedOver) {
    Env env;
    env.file("local/Discord/app-1.0.9/Discord.exe");
    // Pid 10's name matches but has no image path, so it is passed over; pid 11 matches without
    // the ".exe" ending and its image path is returned ahead of the layout file.
    env.table.rows = {{10, 1, "discord.exe"}, {11, 1, "Discord"}, {12, 1, "other"}};
    env.images.paths[11] = "/opt/discord/Discord";
    EXPECT_EQ(resolve_exe_path(env.view, "Discord.exe"), "/opt/discord/Discord");
    // A name of only spaces finds nothing.
    EXPECT_EQ(find_running_exe_path(env.view, "  "), std::nullopt);
}

TEST(ExePath, SearchPathComesBeforeKnownLayouts) {
    Env env;
    env.file("local/Discord/app-1.0.9/Discord.exe");
    const fs::path native = env.file("bin2/Discord");
    // The native program in the search path wins over the file in the known layout.
    EXPECT_EQ(resolve_exe_path(env.view, "Discord.exe"), native.string());
    // A name with a folder part is not looked up in the search path.
    EXPECT_EQ(find_exe_on_search_path("../bin2/Discord", current_search_path()), std::nullopt);
}

// Native Linux programs are named without ".exe" and often in lower case.
TEST(ExePath, SearchPathIgnoresCaseAndTheExeEnding) {
    Env env;
    const fs::path discord = env.file("bin2/discord");
    // An exact name match is expected ahead of "spotify" in the same folder.
    const fs::path exact = env.file("bin2/Spotify.exe");
    env.file("bin2/spotify");
    // The first folder's entry with this name is a directory, so the second folder's OBS is taken.
    fs::create_directories(env.dir / "bin/obs");  // a folder is no program
    const fs::path obs = env.file("bin2/OBS");
    // Not a program without the execute bit, whatever its name.
    fs::permissions(env.file("bin/steam"), fs::perms::owner_read | fs::perms::owner_write);
    // The first folder's steam lacks the execute bit, so this one is expected.
    const fs::path steam = env.file("bin2/Steam");
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    // Matching ignores case and drops one ".exe" ending: "discord.exe.exe" finds nothing, and
    // "Discor.exe" shows no prefix match.
    for (const Case& c : std::vector<Case>{{"Discord.exe", discord.string()},
                                           {"DISCORD.EXE", discord.string()},
                                           {"discord", discord.string()},
                                           {"Spotify.exe", exact.string()},
                                           {"obs.exe", obs.string()},
                                           {"steam.exe", steam.string()},
                                           {"Discor.exe", std::nullopt},
                                           {"discord.exe.exe", std::nullopt}}) {
        EXPECT_EQ(find_exe_on_search_path(c.name, current_search_path()), c.found) << c.name;
    }
}

// A program installed outside the search path is found through the Exec
// line of its desktop entry, split by the desktop entry rules, never a shell.
TEST(ExePath, DesktopEntriesNameInstalledPrograms) {
    // Each case below tests one rule of reading Exec lines against the files on disk.
    Env env;
    const fs::path canary = env.file("opt/Discord Canary/DiscordCanary");
    const fs::path tool = env.file("apps-bin/supertool");
    const fs::path data = env.dir / "data";
    fs::create_directories(data / "applications" / "vendor");
    spit(data / "applications" / "canary.desktop",
         "[Desktop Entry]\nName=Canary\nExec=env GDK_BACKEND=x11 \"" + canary.string() + "\" %U\n");
    spit(data / "applications" / "vendor" / "tool.desktop", "[Desktop Entry]\nExec=supertool --start\n");
    // The program here is sh, so "evil" is never looked for as a name.
    spit(data / "applications" / "shell.desktop", "[Desktop Entry]\nExec=sh -c \"evil; rm -rf ~\"\n");
    // The program is the flatpak launcher, so the name in its arguments is not found.
    spit(data / "applications" / "flatpak.desktop",
         "[Desktop Entry]\nExec=/usr/bin/flatpak run com.valvesoftware.Steam\n");
    // The Exec path does not exist, so the entry yields nothing.
    spit(data / "applications" / "gone.desktop", "[Desktop Entry]\nExec=/opt/nowhere/Gone\n");
    // A file on the search path that may not be run is no program: the next
    // folder's is taken, and one found nowhere else is not taken at all.
    const fs::path notes = env.file("apps-bin2/notes");
    fs::permissions(env.file("apps-bin/notes"), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(env.file("apps-bin/readme"), fs::perms::owner_read | fs::perms::owner_write);
    spit(data / "applications" / "notes.desktop", "[Desktop Entry]\nExec=notes %F\n");
    // readme's only file cannot be run, so it is not taken even though TryExec names it.
    spit(data / "applications" / "readme.desktop", "[Desktop Entry]\nTryExec=readme\nExec=readme\n");
    // The search path is passed as a string instead of read from PATH.
    auto installed = platform::make_desktop_entry_programs(
        {data}, (env.dir / "apps-bin").string() + ":" + (env.dir / "apps-bin2").string());
    ProcessView view{env.table, env.images, installed.get()};
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    for (const Case& c : std::vector<Case>{{"DiscordCanary.exe", canary.string()},
                                           {"SuperTool.exe", tool.string()},
                                           {"evil.exe", std::nullopt},
                                           {"Steam.exe", std::nullopt},
                                           {"Gone.exe", std::nullopt},
                                           {"notes.exe", notes.string()},
                                           {"readme.exe", std::nullopt}}) {
        EXPECT_EQ(resolve_exe_path(view, c.name), c.found) << c.name;
    }
}

// Double quotes group words and a backslash escapes a quote inside them; outside quotes a
// backslash stays as it is; runs of spaces split, and field codes such as %U are kept.
TEST(ExePath, ExecLinesAreSplitByTheDesktopEntryRules) {
    EXPECT_EQ(platform::exec_arguments(R"(a "b c" "d\"e" f\g  %U)"),
              (std::vector<std::string>{"a", "b c", "d\"e", "f\\g", "%U"}));
    // env and the NAME=value words after it are skipped to reach the program; blank input or env
    // alone gives an empty string.
    EXPECT_EQ(platform::exec_program("env A=1 B=2 /usr/bin/x --y"), "/usr/bin/x");
    EXPECT_EQ(platform::exec_program("  "), "");
    EXPECT_EQ(platform::exec_program("env"), "");
}

// Build folders are compared as bytes: after "app-1.0." the '9' beats the '1' of "app-1.0.10", so
// 1.0.9 wins. "other" would sort higher still, so folders without the app- form are expected to be
// ignored.
TEST(ExePath, DiscordBuildsAreTakenByteWiseHighestFirst) {
    Env env;
    const fs::path older = env.file("local/DiscordPTB/app-1.0.9/DiscordPTB.exe");
    env.file("local/DiscordPTB/app-1.0.10/DiscordPTB.exe");
    env.file("local/DiscordPTB/other/DiscordPTB.exe");
    EXPECT_EQ(resolve_exe_path(env.view, "DiscordPTB.exe"), older.string());
}

// Found through the APPDATA folder, matched regardless of case, but only while PROGRAMFILES is
// also set.
TEST(ExePath, SpotifyNeedsBothVariables) {
    Env env;
    const fs::path spotify = env.file("roaming/Spotify/Spotify.exe");
    EXPECT_EQ(find_in_known_layouts("spotify.exe"), spotify.string());
    ScopedEnv no_pf("PROGRAMFILES", std::nullopt);
    EXPECT_EQ(find_in_known_layouts("spotify.exe"), std::nullopt);
}

// The folder with the newest modification time wins, here the one under Packages; the even newer
// empty version folder is skipped because it lacks the executable.
TEST(ExePath, RobloxTakesTheNewestVersionThatHoldsTheExecutable) {
    Env env;
    const fs::path a = env.file("local/Roblox/Versions/version-a/RobloxPlayerBeta.exe");
    const fs::path b = env.file("local/Packages/Roblox.Roblox/LocalCache/version-b/RobloxPlayerBeta.exe");
    fs::create_directories(env.dir / "local/Roblox/Versions/version-empty");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(a.parent_path(), now - std::chrono::hours(2));
    fs::last_write_time(b.parent_path(), now - std::chrono::hours(1));
    fs::last_write_time(env.dir / "local/Roblox/Versions/version-empty", now);
    EXPECT_EQ(resolve_exe_path(env.view, "RobloxPlayerBeta.exe"), b.string());
}

TEST(ExePath, UnknownProgramFindsNothing) {
    Env env;
    EXPECT_EQ(resolve_exe_path(env.view, "Notepad.exe"), std::nullopt);
    // A failing process snapshot still ends in nothing found rather than an error.
    env.table.broken = true;
    EXPECT_EQ(resolve_exe_path(env.view, "Notepad.exe"), std::nullopt);
}

}  // namespace
}  // namespace brivet::detect
