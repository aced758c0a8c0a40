#include <gtest/gtest.h>

#include "save/save_replay.hpp"

namespace brivet {
namespace {

constexpr int64_t kSec = 10'000'000;

TEST(ClipWindow, SpanShorterThanFramesTakesTheMinimum) {
    auto w = clip_window(600, 5 * kSec, 5 * kSec + 99'000'000, 60);
    EXPECT_EQ(w.start, 5 * kSec);
    EXPECT_EQ(w.end, 15 * kSec);
    EXPECT_DOUBLE_EQ(w.fps, 60.0);
}

TEST(ClipWindow, LongerSpanLowersTheRate) {
    auto w = clip_window(600, 0, 15 * kSec, 60);
    EXPECT_EQ(w.end, 15 * kSec);
    EXPECT_DOUBLE_EQ(w.fps, 40.0);
    EXPECT_TRUE(60 * 0.95 > w.fps);  // the warning's condition
}

TEST(ClipWindow, StillScreenAndExactThreshold) {
    auto still = clip_window(90, 7, 7, 30);
    EXPECT_EQ(still.end - still.start, 3 * kSec);
    EXPECT_DOUBLE_EQ(still.fps, 30.0);
    // 95 packets over 5 s at 20 fps: exactly 0.95 * 20 = 19.0, no warning.
    auto edge = clip_window(95, 0, 5 * kSec, 20);
    EXPECT_DOUBLE_EQ(edge.fps, 19.0);
    EXPECT_FALSE(20 * 0.95 > edge.fps);
}

TEST(LabelFromTitle, Cases) {
    EXPECT_EQ(label_from_title("Obby Run - Roblox"), "Obby Run");
    EXPECT_EQ(label_from_title("Team A | Finals - Roblox"), "Team A");
    EXPECT_EQ(label_from_title("Notes - Editor"), "Notes");
    EXPECT_EQ(label_from_title("  Plain Title  "), "Plain Title");
    EXPECT_EQ(label_from_title("- Roblox"), "");
    EXPECT_EQ(label_from_title("Game | Roblox"), "Game");
}

}  // namespace
}  // namespace brivet
