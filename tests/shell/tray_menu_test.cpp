/*
 * Drives the tray menu that create_tray builds, through a fake host that only keeps the TraySpec
 * it is handed; the tests then fire the spec's on_menu and on_icon callbacks as a user would. A
 * FakeWindowHost records window operations and the exit code, and a RecordedApp records the events
 * and overlays the actions send. The checks cover item order and ids, showing or re-creating the
 * main window, clip saves, quitting, which icon clicks count, and refusing an empty icon.
 */
#include "shell/tray_menu.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_window_host.hpp"
#include "shell/recorded_app.hpp"

namespace brivet {
namespace {

// create_tray must hand its spec here before any test can reach a callback, so spec stays empty
// when create_tray fails.
struct FakeTrayHost : platform::TrayHost {
    std::optional<platform::TraySpec> spec;
    Result<void> create_tray(const platform::TraySpec& s) override {
        spec = s;
        return {};
    }
};

struct TrayFixture : ::testing::Test {
    FakeWindowHost windows;
    RecordedApp app;
    FakeTrayHost host;
    // The save function given to the tray returns this member each time it is called, so a test
    // changes the next click's outcome by assigning to it between clicks.
    Result<std::string> next_save = std::string("/clips/a.mp4");

    void SetUp() override {
        windows.add_window("main");
        ASSERT_TRUE(create_tray(host, TrayActions{windows, app, [this] { return next_save; }, "png"}));
    }
};

TEST_F(TrayFixture, SpecHasTheIdTooltipAndItemsInOrder) {
    EXPECT_EQ(host.spec->id, "dulo");
    EXPECT_EQ(host.spec->tooltip, "Brivet \u2014 capturing");
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& i : host.spec->items) items.emplace_back(i.id, i.text);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"show", "Open Brivet"}, {"clip", "Save clip now"}, {"", ""}, {"quit", "Quit Brivet"}}));
}

TEST_F(TrayFixture, ShowItemShowsRestoresAndFocusesTheMainWindow) {
    host.spec->on_menu("show");
    auto ops = windows.ops();
    // Show is three operations on the one window, in this order: show, unminimize, then focus.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].second, platform::WindowOp::show);
    EXPECT_EQ(ops[1].second, platform::WindowOp::unminimize);
    EXPECT_EQ(ops[2].second, platform::WindowOp::focus);
}

TEST(TrayShow, AClosedMainWindowIsMadeAnewThenShown) {
    FakeWindowHost windows;
    RecordedApp app;
    FakeTrayHost host;
    int reopened = 0;
    // With no main window open, show calls reopen_main first; it adds the window so the three
    // operations that follow have a target.
    TrayActions actions{windows, app, [] { return Result<std::string>("x"); }, "png"};
    actions.reopen_main = [&] {
        ++reopened;
        windows.add_window("main");
        return true;
    };
    ASSERT_TRUE(create_tray(host, std::move(actions)));
    host.spec->on_menu("show");
    EXPECT_EQ(reopened, 1);
    ASSERT_EQ(windows.ops().size(), 3u);
    host.spec->on_menu("show");  // open already: shown, not made again
    EXPECT_EQ(reopened, 1);
    // The second show adds the same three operations, 3 + 3 = 6, without calling reopen_main
    // again.
    EXPECT_EQ(windows.ops().size(), 6u);
}

TEST_F(TrayFixture, ClipItemEmitsSavedOrErrorToAllWindows) {
    host.spec->on_menu("clip");
    next_save = fail(Error("nothing buffered yet").context("could not save"));
    host.spec->on_menu("clip");
    auto events = app.events();
    // The first click saves "/clips/a.mp4" and the second fails with "could not save: nothing
    // buffered yet". Both events go to every window, as the empty window name shows, and each
    // payload is a quoted JSON string.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].window, "");
    EXPECT_EQ(events[0].event, "clip-saved");
    EXPECT_EQ(events[0].payload, "\"/clips/a.mp4\"");
    EXPECT_EQ(events[1].event, "clip-error");
    EXPECT_EQ(events[1].payload, "\"could not save: nothing buffered yet\"");
    EXPECT_TRUE(app.overlays().empty());  // a tray save shows no notice
}

TEST_F(TrayFixture, QuitExitsWithZeroAndUnknownItemsDoNothing) {
    // An id with no item behind it leaves the exit code unset.
    host.spec->on_menu("other");
    EXPECT_FALSE(windows.exit_code().has_value());
    host.spec->on_menu("quit");
    EXPECT_EQ(windows.exit_code(), 0);
}

TEST_F(TrayFixture, OnlyALeftButtonReleaseShowsTheWindow) {
    using K = platform::TrayIconEvent::Kind;
    // Only a left-button click on release opens the window. A press, the other buttons, a double
    // click, and entering or moving over the icon all do nothing.
    std::vector<platform::TrayIconEvent> ignored = {
        {K::click, platform::TrayButton::left, platform::TrayButtonState::down},
        {K::click, platform::TrayButton::right, platform::TrayButtonState::up},
        {K::click, platform::TrayButton::middle, platform::TrayButtonState::up},
        {K::double_click, platform::TrayButton::left, platform::TrayButtonState::up},
        {K::enter, platform::TrayButton::left, platform::TrayButtonState::up},
        {K::move, platform::TrayButton::left, platform::TrayButtonState::up},
    };
    for (const auto& e : ignored) host.spec->on_icon(e);
    EXPECT_TRUE(windows.ops().empty());
    host.spec->on_icon({K::click, platform::TrayButton::left, platform::TrayButtonState::up});
    EXPECT_EQ(windows.ops().size(), 3u);
}

TEST(TrayMenu, MissingIconIsAnError) {
    FakeWindowHost windows;
    RecordedApp app;
    FakeTrayHost host;
    // An empty icon argument makes create_tray fail with a message that mentions the window icon,
    // before any spec reaches the host.
    auto r = create_tray(host, TrayActions{windows, app, [] { return Result<std::string>("x"); }, ""});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().outermost().find("window icon"), std::string::npos);
    EXPECT_FALSE(host.spec.has_value());
}

}  // namespace
}  // namespace brivet
