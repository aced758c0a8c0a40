/*
 * Tests the installed-games scan and its helpers: Steam manifest and library parsing, picking a
 * game's program inside an install folder, and scan_installed_games. The scan covers Steam
 * libraries, Epic manifests, Xbox and launcher folders and Roblox, all rooted through environment
 * variables. Machine points HOME, PROGRAMFILES, PROGRAMDATA, SYSTEMDRIVE and LOCALAPPDATA at a
 * scratch tree and unsets PROGRAMFILES(X86), so only files written here are found. Program files
 * are sparse at chosen sizes because size drives the pick, and native programs copy real ELF files
 * so kind checks see real headers.
 */
#include "detect/installed_games.hpp"

#include <gtest/gtest.h>

#include "detect/game_exe_pick.hpp"
#include "detect/steam_library.hpp"
#include "support/test_env.hpp"

namespace brivet::detect {
namespace {

namespace fs = std::filesystem;
using brivet::testing::ScopedEnv;
using brivet::testing::ScratchDir;
using brivet::testing::spit;

// A file of the given size that takes no room (sparse).
fs::path sized(const fs::path& p, std::uintmax_t size, const std::string& head = "MZ") {
    fs::create_directories(p.parent_path());
    spit(p, head);
    // Growing the file after the head leaves a hole, so large sizes cost no disk. The head becomes
    // the file's first bytes.
    fs::resize_file(p, size);
    return p;
}

// A copy of a real ELF file (this test program, or the shared library built
// beside it) at the given size, with its execute bits set.
fs::path elf_copy(const fs::path& from, const fs::path& p, std::uintmax_t size) {
    fs::create_directories(p.parent_path());
    fs::copy_file(from, p, fs::copy_options::overwrite_existing);
    // Resizing truncates or pads the copy but keeps its ELF header at the start; owner_all sets
    // the execute bits.
    fs::resize_file(p, size);
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// /proc/self/exe is this test program, a real executable ELF.
fs::path native_program(const fs::path& p, std::uintmax_t size) { return elf_copy("/proc/self/exe", p, size); }

void manifest(const fs::path& lib, int id, const std::string& body) {
    fs::create_directories(lib / "steamapps");
    spit(lib / "steamapps" / ("appmanifest_" + std::to_string(id) + ".acf"), body);
}

// A minimal appmanifest body with appid, name and installdir in quoted key-value form.
std::string acf(const std::string& name, const std::string& dir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"installdir\"\t\t\"" + dir +
           "\"\n}\n";
}

TEST(SteamFiles, ManifestValuesAndLibraryPaths) {
    EXPECT_EQ(read_acf_value(acf("Portal 2", "Portal 2"), "name"), "Portal 2");
    // A key followed by a line break has no value, even though a later line repeats it with one.
    EXPECT_EQ(read_acf_value("\t\"name\"\n\t\"name\"\t\"Later\"\n", "name"), std::nullopt);
    // "names" does not match "name", and an unclosed value runs to the end of the text.
    EXPECT_EQ(read_acf_value("\"names\"\t\"x\"\n", "name"), std::nullopt);
    EXPECT_EQ(read_acf_value("  \"name\"  \"open", "name"), "open");
    const std::string vdf =
        "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"D:\\\\Games\\\\Steam\"\r\n"
        "\t\t\"label\"\t\t\"\"\r\n\t}\r\n\t\"path\"\r\n}\r\n";
    // Only a "path" with a value on its line counts: the final bare "path" key is ignored, doubled
    // backslashes become one, and CRLF endings are handled.
    EXPECT_EQ(vdf_library_paths(vdf), std::vector<std::string>{"D:\\Games\\Steam"});
}

TEST(GameExePick, NameMatchThenLargestProgram) {
    ScratchDir dir;
    sized(dir / "g/Title.exe", 50'000'000);
    sized(dir / "g/bin/Engine.exe", 60'000'000);
    sized(dir / "g/GameSetup.exe", 90'000'000);
    sized(dir / "g/redist/Huge.exe", 90'000'000);
    sized(dir / "g/Exact.exe", 1'000'000);
    // A name match beats larger files; for "Other", Engine.exe at 60 MB wins over two 90 MB files,
    // one a setup program and one in redist.
    EXPECT_EQ(pick_game_exe(dir / "g", "Title Remastered"), dir / "g/Title.exe");
    EXPECT_EQ(pick_game_exe(dir / "g", "Other"), dir / "g/bin/Engine.exe");
    EXPECT_EQ(pick_game_exe(dir / "g", "Exact"), dir / "g/bin/Engine.exe");  // 1,000,000 bytes is no candidate
    // One byte more makes Exact.exe a candidate, and its name match beats the larger Engine.exe.
    sized(dir / "g/Exact.exe", 1'000'001);
    EXPECT_EQ(pick_game_exe(dir / "g", "Exact"), dir / "g/Exact.exe");
    EXPECT_EQ(pick_game_exe(dir / "missing", "x"), std::nullopt);

    // Native programs: executable ELF files; other executable files are not.
    native_program(dir / "n/celeste", 2'000'000);
    sized(dir / "n/launch.sh", 3'000'000, "#!/bin/sh");
    fs::permissions(dir / "n/launch.sh", fs::perms::owner_all);
    sized(dir / "n/data.pak", 9'000'000,
          std::string("\x7f"
                      "ELF",
                      4));  // not executable
    // launch.sh is executable but not ELF, and data.pak is ELF but not executable, so the smaller
    // celeste is chosen.
    EXPECT_EQ(pick_game_exe(dir / "n", "Something"), dir / "n/celeste");

    // Shared libraries are no programs, by name or by kind, even when they are
    // the largest executable files (as UnityPlayer.so is).
    for (const char* library : {"UnityPlayer.so", "libengine.so.6", "GameAssembly"}) {
        SCOPED_TRACE(library);
        ScratchDir game;
        native_program(game / "Game.x86_64", 2'000'000);
        elf_copy(BRIVET_TEST_SHARED_OBJECT, game / library, 30'000'000);
        // is_program_file rejects the library for each name given.
        EXPECT_FALSE(is_program_file(fs::directory_entry(game / library), library));
        EXPECT_EQ(pick_game_exe(game.path(), "Something"), game / "Game.x86_64");
    }
    // A position-independent program named like a library is left out too.
    native_program(dir / "so/game.so", 5'000'000);
    // Its name alone rules it out, leaving the folder with no program.
    EXPECT_EQ(pick_game_exe(dir / "so", "Something"), std::nullopt);

    sized(dir / "deep/1/2/3/Deep.exe", 2'000'000);
    sized(dir / "deep/1/2/3/4/Deeper.exe", 3'000'000);
    // Deeper.exe is larger but sits four folders down and is not found, so Deep.exe wins.
    EXPECT_EQ(pick_game_exe(dir / "deep", "x"), dir / "deep/1/2/3/Deep.exe");

    // The key lower-cases and drops the hyphen and spaces.
    EXPECT_EQ(game_name_key("Counter-Strike 2"), "counterstrike2");
    // Exclusion ignores case and edge spaces, and covers Proton versions.
    EXPECT_TRUE(is_excluded_app("  Epic Games LAUNCHER "));
    EXPECT_TRUE(is_excluded_app("Proton 8.0"));
    EXPECT_FALSE(is_excluded_app("Portal"));
}

struct Machine {
    ScratchDir dir;
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv pf{"PROGRAMFILES", (dir / "pf").string()};
    // Unset here; the second test sets it to show that Steam there is preferred.
    ScopedEnv pf86{"PROGRAMFILES(X86)", std::nullopt};
    ScopedEnv data{"PROGRAMDATA", (dir / "programdata").string()};
    ScopedEnv drive{"SYSTEMDRIVE", (dir / "c").string()};
    ScopedEnv local{"LOCALAPPDATA", (dir / "local").string()};
    fs::path steam = dir / "home/.local/share/Steam";
    fs::path epic = dir / "programdata/Epic/EpicGamesLauncher/Data/Manifests";

    void epic_item(const std::string& file, const std::string& body) {
        fs::create_directories(epic);
        spit(epic / file, body);
    }
};

TEST(InstalledGames, ScansSteamEpicLaunchersAndRoblox) {
    Machine m;
    // Steam, with a second library listed twice and the root listed again.
    const fs::path lib2 = m.dir / "lib2";
    fs::create_directories(m.steam / "steamapps");
    spit(m.steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                                                       m.steam.string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                                                       lib2.string() + "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"" +
                                                       lib2.string() + "\"\n\t}\n}\n");
    // The name is trimmed to "apex".
    manifest(m.steam, 10, acf("  apex  ", "Apex"));
    sized(m.steam / "steamapps/common/Apex/r5apex.exe", 5'000'000);
    // The runtime is excluded and does not appear in the result.
    manifest(m.steam, 11, acf("Steam Linux Runtime 3.0", "SteamLinuxRuntime"));
    native_program(m.steam / "steamapps/common/SteamLinuxRuntime/srt", 5'000'000);
    // The name key has no value on its line, so this manifest gives no game.
    manifest(m.steam, 12, "\"AppState\"\n{\n\t\"name\"\n\t\"name\"\t\"Hidden\"\n\t\"installdir\"\t\"Hidden\"\n}\n");
    sized(m.steam / "steamapps/common/Hidden/Hidden.exe", 5'000'000);
    // An upper-case ".ACF" extension is not read.
    spit(m.steam / "steamapps/appmanifest_13.ACF", acf("Wrong Case", "Apex"));
    manifest(lib2, 20, acf("Native Quest", "NativeQuest"));
    native_program(lib2 / "steamapps/common/NativeQuest/nativequest", 4'000'000);
    // lib2 is listed twice but is scanned once, so Dup Steam and Native Quest each appear once.
    manifest(lib2, 21, acf("Dup Steam", "Dup"));
    sized(lib2 / "steamapps/common/Dup/game.exe", 4'000'000);

    // Epic.
    const fs::path borderlands = sized(m.dir / "epicgames/BL/Binaries/Borderlands.exe", 8'000'000);
    sized(m.dir / "epicgames/BL/Binaries/Bigger.exe", 9'000'000);
    // The launch executable is used though Bigger.exe is larger.
    m.epic_item("a.item", R"({"DisplayName": "Borderlands", "InstallLocation": ")" + (m.dir / "epicgames/BL").string() +
                              R"(", "LaunchExecutable": "Binaries/Borderlands.exe"})");
    // The launch executable is missing, so the largest program in the folder, fallback.exe, is
    // picked.
    m.epic_item("b.item", R"({"DisplayName": "Fallback", "InstallLocation": ")" + (m.dir / "epicgames/FB").string() +
                              R"(", "LaunchExecutable": "missing.exe"})");
    sized(m.dir / "epicgames/FB/fallback.exe", 3'000'000);
    // Bad JSON is skipped.
    m.epic_item("c.item", "{ not json");
    // Game.EXE equals Steam's game.exe ignoring case, and only the Steam entry is kept.
    m.epic_item("d.item", R"({"DisplayName": "Dup Epic", "InstallLocation": ")" + (m.dir / "epicgames/Dup").string() +
                              R"(", "LaunchExecutable": "Game.EXE"})");
    sized(m.dir / "epicgames/Dup/Game.EXE", 3'000'000);
    // Only ".item" files are read.
    m.epic_item("e.txt", R"({"DisplayName": "Ignored", "InstallLocation": "/", "LaunchExecutable": ""})");

    // Xbox and launcher folders.
    sized(m.dir / "c/XboxGames/Halo/Content/Halo.exe", 7'000'000);
    // Halo is found under its Content folder; a folder named Launcher and the hidden folder give
    // nothing.
    sized(m.dir / "c/XboxGames/Launcher/Launcher.exe", 7'000'000);
    sized(m.dir / "c/XboxGames/.hidden/Hidden.exe", 7'000'000);
    sized(m.dir / "pf/Epic Games/celeste/Celeste.exe", 6'000'000);
    // A program inside an .egstore folder is left out; the celeste folder above gives a game named
    // after the folder.
    sized(m.dir / "pf/GOG Galaxy/Games/Egstore Thing/.egstore/x.exe", 6'000'000);

    // Roblox.
    sized(m.dir / "local/Roblox/Versions/version-1/RobloxPlayerBeta.exe", 100);

    // The Roblox player counts at 100 bytes, far below the size other programs need. The list is
    // in name order ignoring case.
    const std::vector<GameApp> expected = {
        {"apex", "r5apex.exe", (m.steam / "steamapps/common/Apex/r5apex.exe").string()},
        {"Borderlands", "Borderlands.exe", borderlands.string()},
        {"celeste", "Celeste.exe", (m.dir / "pf/Epic Games/celeste/Celeste.exe").string()},
        {"Dup Steam", "game.exe", (lib2 / "steamapps/common/Dup/game.exe").string()},
        {"Fallback", "fallback.exe", (m.dir / "epicgames/FB/fallback.exe").string()},
        {"Halo", "Halo.exe", (m.dir / "c/XboxGames/Halo/Content/Halo.exe").string()},
        {"Native Quest", "nativequest", (lib2 / "steamapps/common/NativeQuest/nativequest").string()},
        {"Roblox", "RobloxPlayerBeta.exe", (m.dir / "local/Roblox/Versions/version-1/RobloxPlayerBeta.exe").string()},
    };
    EXPECT_EQ(scan_installed_games(game_scan_roots_from_env()), expected);
}

TEST(InstalledGames, OnlyTheFirstSteamInstallationIsScanned) {
    Machine m;
    ScopedEnv pf86("PROGRAMFILES(X86)", (m.dir / "pf86").string());
    // Steam under PROGRAMFILES(X86) is found first, and the one under HOME is not scanned at all.
    manifest(m.dir / "pf86/Steam", 1, acf("First", "First"));
    sized(m.dir / "pf86/Steam/steamapps/common/First/first.exe", 2'000'000);
    manifest(m.steam, 2, acf("Second", "Second"));
    sized(m.steam / "steamapps/common/Second/second.exe", 2'000'000);
    auto games = scan_installed_games(game_scan_roots_from_env());
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].name, "First");
}

TEST(InstalledGames, NothingInstalledGivesAnEmptyList) {
    Machine m;
    EXPECT_TRUE(scan_installed_games(game_scan_roots_from_env()).empty());
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv no_pf("PROGRAMFILES", std::nullopt);
    // Without HOME and PROGRAMFILES no Steam root is derived.
    EXPECT_TRUE(game_scan_roots_from_env().steam_roots.empty());
}

}  // namespace
}  // namespace brivet::detect
