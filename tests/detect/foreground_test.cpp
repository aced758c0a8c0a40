/*
 * Checks the foreground detectors against a fake window system. It covers which window titles
 * count as a program name, and how the front window's title, executable name and path become a
 * WindowApp. It covers how a game name is chosen, including a Roblox client named by its place
 * through a fake places source. It also checks how a window list collapses to one sorted entry per
 * program, and how LastForeground keeps the last program that is not ours for pages. Each test
 * sets the fake's active window and calls the free functions directly.
 */
#include "detect/foreground.hpp"

#include <gtest/gtest.h>

#include "fake_desktop.hpp"

namespace brivet::detect {
namespace {

using platform::DesktopWindow;
using testing::FakePlaces;
using testing::FakeWindowSystem;

// Builds a front window with id 1, not marked as our own. The executable and path defaults let
// tests that vary only the title compare against the same pair.
DesktopWindow window(std::string title, std::string exe = "game.exe", std::string path = "/games/game.exe") {
    return DesktopWindow{1, std::move(title), std::move(exe), std::move(path), false};
}

TEST(ForegroundApp, FiltersTitlesThatNameNoProgram) {
    struct Case {
        std::string title;
        std::optional<std::string> reported;
    };
    // Each case pairs a raw title with the name reported, or nullopt when none is. Edge
    // whitespace, tabs included, is trimmed. File Explorer in any case, titles like "Downloads -
    // File Explorer", and DULO in any case give nothing, while "Explorer" and "dulo clips" pass.
    // Empty, blank and invalid UTF-8 titles give nothing.
    const Case cases[] = {
        {"  Hollow Knight \t", "Hollow Knight"},
        {"File Explorer", std::nullopt},
        {"FILE EXPLORER", std::nullopt},
        {"Downloads - File Explorer", std::nullopt},
        {"Explorer", "Explorer"},
        {"DULO", std::nullopt},
        {"dulo clips", "dulo clips"},
        {"", std::nullopt},
        {" \xe3\x80\x80 ", std::nullopt},
        {"bad \xed\xa0\x80 title", std::nullopt},  // an encoded lone surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        FakeWindowSystem desk;
        desk.active = window(c.title);
        auto app = foreground_app(desk);
        // ASSERT ends the loop at the first mismatch, so the dereference below never reads an
        // empty optional; the title names the failing case.
        ASSERT_EQ(app.has_value(), c.reported.has_value()) << c.title;
        if (app) {
            EXPECT_EQ(*app, (WindowApp{*c.reported, "game.exe", "/games/game.exe"}));
            // foreground_window_title must filter exactly as foreground_app does and return the
            // same trimmed name.
            EXPECT_EQ(foreground_window_title(desk), c.reported);
        }
    }
}

// Both an empty front and a front window flagged own yield no app and no game name.
TEST(ForegroundApp, NothingInFrontOrOwnWindowGivesNothing) {
    FakeWindowSystem desk;
    EXPECT_FALSE(foreground_app(desk));
    desk.active = window("Brivet");
    desk.active->own = true;
    EXPECT_FALSE(foreground_app(desk));
    FakePlaces places;
    EXPECT_FALSE(foreground_game_name(desk, places, true));
}

// An empty path does not drop the window; the title and executable name still come through.
TEST(ForegroundApp, UnreadableProcessKeepsTitleAndName) {
    FakeWindowSystem desk;
    desk.active = window("Some Game", "some.exe", "");
    EXPECT_EQ(foreground_app(desk), (WindowApp{"Some Game", "some.exe", ""}));
}

TEST(ForegroundGameName, TitleNamesTheGameUnlessItRepeatsTheExecutable) {
    FakePlaces places;
    FakeWindowSystem desk;
    // "Notepad.exe" equals the executable name ignoring case, so the title adds nothing and no
    // name is given. " Notepad " trims to a different string and is used.
    desk.active = window("Notepad.exe", "notepad.exe");
    EXPECT_EQ(foreground_game_name(desk, places, true), std::nullopt);
    desk.active = window(" Notepad ", "notepad.exe");
    EXPECT_EQ(foreground_game_name(desk, places, true), "Notepad");
    // Neither lookup scanned the places source, because the executable is not the Roblox client.
    EXPECT_EQ(places.scans, 0);
}

TEST(ForegroundGameName, RobloxClientIsNamedByItsPlace) {
    FakeWindowSystem desk;
    desk.active = window("Roblox", "RobloxPlayerBeta.exe", "/r/RobloxPlayerBeta.exe");

    FakePlaces known;
    // Place 7's name is held locally, so it resolves even with web lookups off.
    known.place_id = 7;
    known.known[7] = "Obby Run";
    EXPECT_EQ(foreground_game_name(desk, known, false), "Obby Run");

    // Without the lookup only known names count, and nothing is stored.
    FakePlaces unknown;
    unknown.place_id = 8;
    unknown.web[8] = "Tower";
    // Place 8's name exists only on the web, so with no lookup the window title "Roblox" is
    // reported.
    EXPECT_EQ(status_game_name(desk, unknown), "Roblox");
    EXPECT_EQ(unknown.web_lookups, 0);
    EXPECT_FALSE(unknown.stored.has_value());

    // With the lookup the name comes from the web.
    EXPECT_EQ(foreground_game_name(desk, unknown, true), "Tower");

    // No place in the logs: a fresh scan is stored even though it found none.
    FakePlaces nothing;
    EXPECT_EQ(foreground_game_name(desk, nothing, true), "Roblox");
    ASSERT_TRUE(nothing.stored.has_value());
    // stored is an optional of an optional: the outer value says a scan result was kept, and the
    // empty inner value says the scan found no place.
    EXPECT_FALSE(nothing.stored->has_value());
}

// Windows 8 to 10 (explorer, TextInputHost, dulo), our own window 11, untitled 12 and path-less 13
// are left out. code.exe merges into Code.exe, keeping the first window's spelling and path. Names
// drop ".exe" or ".EXE" but keep the mixed-case ".Exe", and they are ordered by lower-cased name,
// not by window order.
TEST(WindowList, OneEntryPerProgramSortedByLowerCasedName) {
    const std::vector<DesktopWindow> windows = {
        {1, "Zoom Meeting", "Zoom.exe", "/z/Zoom.exe", false},
        {2, "Inbox", "chrome.exe", "/c/chrome.exe", false},
        {3, "Friends", "Discord.exe", "/d/Discord.exe", false},
        {4, "a.py", "Code.exe", "/first/Code.exe", false},
        {5, "b.py", "code.exe", "/second/code.exe", false},
        {6, "Game", "GAME.EXE", "/g/GAME.EXE", false},
        {7, "Other", "Other.Exe", "/o/Other.Exe", false},
        {8, "Desktop", "explorer.exe", "/w/explorer.exe", false},
        {9, "Input", "TextInputHost.exe", "/w/TextInputHost.exe", false},
        {10, "Clips", "dulo.exe", "/w/dulo.exe", false},
        {11, "Brivet", "brivet", "/usr/bin/brivet", true},
        {12, "", "untitled", "/u/untitled", false},
        {13, "No path", "nopath", "", false},
    };
    const std::vector<WindowApp> expected = {
        {"chrome", "chrome.exe", "/c/chrome.exe"},    {"Code", "Code.exe", "/first/Code.exe"},
        {"Discord", "Discord.exe", "/d/Discord.exe"}, {"GAME", "GAME.EXE", "/g/GAME.EXE"},
        {"Other.Exe", "Other.Exe", "/o/Other.Exe"},   {"Zoom", "Zoom.exe", "/z/Zoom.exe"},
    };
    EXPECT_EQ(app_list_of_windows(windows), expected);
}

TEST(LastForeground, PagesGetTheLastOtherProgramWhileOurWindowIsInFront) {
    FakeWindowSystem desk;
    LastForeground last;
    desk.active = window("Hollow Knight", "hollow_knight", "/g/hollow_knight");
    // note remembers the front window only when it is not ours.
    last.note(desk);
    EXPECT_EQ(foreground_app_for_pages(desk, last)->title, "Hollow Knight");

    desk.active = window("Brivet", "brivet", "/usr/bin/brivet");
    desk.active->own = true;
    last.note(desk);  // our own window is not remembered
    // While our window is in front, pages get the remembered program, though foreground_app
    // reports nothing.
    EXPECT_EQ(foreground_app_for_pages(desk, last), (WindowApp{"Hollow Knight", "hollow_knight", "/g/hollow_knight"}));
    EXPECT_FALSE(foreground_app(desk));

    // Once nothing is in front, the remembered program is no longer offered.
    desk.active.reset();
    EXPECT_FALSE(foreground_app_for_pages(desk, last));
}

}  // namespace
}  // namespace brivet::detect
