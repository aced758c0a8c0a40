/*
 * Tests OverlayNotices against a FakeWindowHost that records each emitted event, window op, size
 * and position. Notices shown before ready() are held, and only the newest is kept. ready() emits
 * that one as an overlay-show event to the overlay window; after ready(), notices are emitted at
 * once. Each notice plays its cue through the callback, even when it is dropped because the main
 * window has focus. resize enforces a minimum size and places the window at its corner.
 * CloseToTray hides a closing window only when it is switched on and the window is not the
 * overlay.
 */
#include "shell/overlay_notices.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_window_host.hpp"
#include "shell/close_to_tray.hpp"

namespace brivet {
namespace {

OverlayPayload notice(std::string kind, std::string text) {
    OverlayPayload p;
    p.kind = std::move(kind);
    p.text = std::move(text);
    // Every notice lasts 2600 ms, so the payload's ms field is known in advance.
    p.ms = 2600;
    return p;
}

struct OverlayFixture : ::testing::Test {
    FakeWindowHost windows;
    std::vector<std::string> cues;
    // The cue callback records the kind of every notice passed to show, whether it is shown or
    // dropped.
    OverlayNotices notices{windows, [this](const std::string& kind) { cues.push_back(kind); }};

    void SetUp() override {
        windows.add_window("main");
        windows.add_window("overlay");
    }
    // Every emitted event has to be overlay-show addressed to the overlay window; the payloads are
    // returned in order.
    std::vector<std::string> overlay_payloads() const {
        std::vector<std::string> out;
        for (const auto& e : windows.emitted()) {
            EXPECT_EQ(e.label, std::optional<std::string>("overlay"));
            EXPECT_EQ(e.event, "overlay-show");
            out.push_back(e.payload);
        }
        return out;
    }
};

TEST_F(OverlayFixture, NoticesBeforeReadyWaitAndOnlyTheNewestIsShown) {
    notices.show(notice("saving", "first"));
    notices.show(notice("saved", "second"));
    EXPECT_TRUE(windows.emitted().empty());
    notices.ready();
    auto shown = overlay_payloads();
    ASSERT_EQ(shown.size(), 1u);
    // Fields the notice left unset appear in the JSON as empty strings.
    EXPECT_EQ(shown[0], R"({"kind":"saved","text":"second","hint":"","hotkey":"","game":"","icon":"","ms":2600})");
    EXPECT_FALSE(notices.pending().has_value());

    // ready() already cleared the pending notice, so there is nothing left to emit.
    notices.ready();  // a second ready emits nothing
    EXPECT_EQ(overlay_payloads().size(), 1u);
}

TEST_F(OverlayFixture, NoticeAfterReadyIsEmittedAtOnceAndTheWindowRaised) {
    notices.ready();
    notices.show(notice("error", "boom"));
    EXPECT_EQ(overlay_payloads().size(), 1u);
    EXPECT_FALSE(notices.pending().has_value());
    auto ops = windows.ops();
    ASSERT_EQ(ops.size(), 2u);
    // The window is kept above before it is shown.
    EXPECT_EQ(ops[0], std::make_pair(std::string("overlay"), platform::WindowOp::keep_above));
    EXPECT_EQ(ops[1], std::make_pair(std::string("overlay"), platform::WindowOp::show));
}

TEST_F(OverlayFixture, FocusedMainWindowDropsTheNoticeButTheCuePlays) {
    notices.show(notice("saving", "kept"));
    windows.set_focused("main", true);
    notices.show(notice("saving", "dropped"));
    EXPECT_EQ(cues, (std::vector<std::string>{"saving", "saving"}));
    ASSERT_TRUE(notices.pending().has_value());
    EXPECT_EQ(notices.pending()->text, "kept");
    // The first notice, though still pending, already kept the window above and showed it; the
    // dropped one added no op.
    EXPECT_TRUE(windows.ops().size() == 2u);  // only the first notice showed the window
}

TEST_F(OverlayFixture, AFailedFocusQueryCountsAsNotFocused) {
    // A failing focus query is treated as not focused, so the notice is still emitted.
    windows.fail_focus_query(true);
    notices.ready();
    notices.show(notice("ready", "game"));
    EXPECT_EQ(overlay_payloads().size(), 1u);
}

TEST(OverlayNotices, WithoutAnOverlayWindowNoticesAreDroppedAndCommandsDoNothing) {
    FakeWindowHost windows;
    windows.add_window("main");
    int cues = 0;
    OverlayNotices notices(windows, [&](const std::string&) { ++cues; });
    notices.show(notice("error", "x"));
    EXPECT_EQ(cues, 1);
    EXPECT_FALSE(notices.pending().has_value());
    // Without an overlay window, ready() still marks the notices ready, yet nothing reaches the
    // host.
    notices.ready();
    EXPECT_TRUE(notices.is_ready());
    notices.hide();
    notices.resize(10, 10);
    EXPECT_TRUE(windows.ops().empty());
    EXPECT_TRUE(windows.sizes().empty());
    EXPECT_TRUE(windows.emitted().empty());
}

TEST_F(OverlayFixture, ResizeKeepsTheMinimumAndPinsTheCorner) {
    struct Case {
        std::uint32_t w, h, want_w, want_h;
    };
    // A 0x0 request is raised to the 120x56 minimum. 120x57 and 121x56 sit just above the minimum
    // in one dimension and are kept as given. Every case is placed at 18,18.
    for (Case c : {Case{0, 0, 120, 56}, Case{640, 90, 640, 90}, Case{120, 57, 120, 57}, Case{121, 56, 121, 56}}) {
        notices.resize(c.w, c.h);
        auto sizes = windows.sizes();
        EXPECT_EQ(sizes.back().second, std::make_pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
        EXPECT_EQ(windows.positions().back().second, std::make_pair(18, 18));
    }
}

TEST_F(OverlayFixture, HideHidesTheOverlayWindow) {
    notices.hide();
    ASSERT_EQ(windows.ops().size(), 1u);
    EXPECT_EQ(windows.ops()[0], std::make_pair(std::string("overlay"), platform::WindowOp::hide));
}

TEST(CloseToTray, HidesOnlyNonOverlayWindowsAndOnlyWhenOn) {
    FakeWindowHost windows;
    windows.add_window("main");
    windows.add_window("overlay");
    // Returns true when it hid the window. The overlay is never hidden, and nothing is hidden when
    // the setting is off, which leaves one hide op.
    EXPECT_TRUE(CloseToTray(true).on_close_requested(windows, "main"));
    EXPECT_FALSE(CloseToTray(true).on_close_requested(windows, "overlay"));
    EXPECT_FALSE(CloseToTray(false).on_close_requested(windows, "main"));
    ASSERT_EQ(windows.ops().size(), 1u);
    EXPECT_EQ(windows.ops()[0], std::make_pair(std::string("main"), platform::WindowOp::hide));
}

}  // namespace
}  // namespace brivet
