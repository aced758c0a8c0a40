/*
 * Checks how a game label is cut from a window title and that the foreground info hands that label
 * out when the detection names no game. Every case here agrees with keeping the trimmed text
 * before the first '-' or '|', empty when the title opens with one. The second test shares a fake
 * desktop with the detection and rereads the name after each change of the active window.
 */
#include "detect/title_label.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "detect/detection.hpp"
#include "fake_desktop.hpp"

namespace brivet::detect {
namespace {

TEST(GameLabelFromTitle, TakesTheGamesPartOfTheTitle) {
    const std::pair<const char*, const char*> cases[] = {
        {"Obby Run - Roblox", "Obby Run"},
        {"Team A | Finals - Roblox", "Team A"},
        {"Notes - Editor", "Notes"},
        {"  Plain Title  ", "Plain Title"},
        {"- Roblox", ""},
        {"Game | Roblox", "Game"},
    };
    for (const auto& [title, label] : cases) EXPECT_EQ(game_label_from_title(title), label) << title;
}

// A save asks the detection for the game; where it knows none (here a title
// that only repeats the program's name) the title gives the label.
TEST(GameLabelFromTitle, IsWhatASaveGetsWhenNoGameIsDetected) {
    // Shared so the test can change the active window after Detection holds it.
    auto desk = std::make_shared<testing::FakeWindowSystem>();
    platform::DetectionServices services{desk, std::make_shared<testing::FakeProcessTable>(),
                                         std::make_shared<testing::FakeProcessImages>(),
                                         std::make_shared<testing::FakeIconSource>(), nullptr};
    Detection detection(services, "/nonexistent", RobloxWebApi{});
    auto foreground = detection.foreground_info();

    desk->active = platform::DesktopWindow{1, "notes-editor", "notes-editor", "/usr/bin/notes-editor", false};
    // The detection names no game here, yet the title gives a label: notes-editor is cut at its
    // dash to notes.
    ASSERT_FALSE(detection.foreground_game_name(false));
    EXPECT_EQ(foreground->foreground_game_name(), "notes");

    // A title without a divider passes through whole.
    desk->active = platform::DesktopWindow{1, "Hollow Knight", "hollow_knight", "/g/hollow_knight", false};
    EXPECT_EQ(foreground->foreground_game_name(), "Hollow Knight");

    // With no active window there is no name at all, not an empty one.
    desk->active.reset();
    EXPECT_EQ(foreground->foreground_game_name(), std::nullopt);
}

}  // namespace
}  // namespace brivet::detect
