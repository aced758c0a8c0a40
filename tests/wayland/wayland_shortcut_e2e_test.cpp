// The program on a Wayland session binds its save shortcut through the
// desktop's GlobalShortcuts portal as well as grabbing the key: the real
// portal front end and a scripted back end (scripts/with-wayland-desktop)
// that records what it is asked to bind and presses bound shortcuts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "base/json.hpp"
#include "base/process.hpp"
#include "wayland/wayland_test_desktop.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
using namespace std::chrono_literals;

// A "clip-saved" event in a page's event stream; its group is the clip's path.
const std::string kClipSaved = R"x("event":"clip-saved","payload":"([^"]+)")x";
// The program's log line once the desktop has bound the save shortcut.
const std::string kBound = R"(the desktop's shortcut portal delivers the save shortcut \(([^)]*)\))";

// Presses the shortcut `id` as the desktop does when the user types it; how
// many portal sessions had it bound.
int press_shortcut(const std::string& id) {
    auto r = run_process(
        Command{"gdbus",
                {"call", "--session", "--dest", "org.freedesktop.impl.portal.desktop.brivettest", "--object-path",
                 "/org/freedesktop/portal/desktop", "--method", "org.brivet.TestGlobalShortcuts.Press", id},
                {},
                {}});
    std::smatch m;
    if (!r || !r->status.success() || !std::regex_search(r->out, m, std::regex(R"(\(uint32 (\d+),\))"))) return -1;
    return std::stoi(m[1]);
}

// Typing `keys` through the X display (the key grab's way) saves a clip.
void pressing_keys_saves_a_clip(RunningBrivet& app, const char* keys) {
    WatchedChild pages(event_stream(app, "main"));
    ASSERT_TRUE(pages.wait_for(": open", 120s));
    ASSERT_TRUE(buffered_at_least(app, 2)) << app.errors();
    auto pressed = run_process(Command{"xdotool", {"key", keys}, {}, {}});
    ASSERT_TRUE(pressed && pressed->status.success());
    const auto saved = pages.wait_for(kClipSaved, 120s);
    ASSERT_TRUE(saved) << pages.text() << app.output() << app.errors();
    EXPECT_TRUE(fs::is_regular_file(*saved)) << *saved;
}

TEST(WaylandShortcut, TheDesktopBindsTheConfiguredShortcutAndItsPressSavesAClip) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings(std::string(kPicturesOnly) + "hotkey = \"Ctrl+Shift+F9\"\n"));
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();

    // The desktop was asked for the configured combination in its own form,
    // and bound it.
    const auto bound = app.wait_for_output(kBound, 180s);
    ASSERT_TRUE(bound) << app.output() << app.errors();
    EXPECT_EQ(*bound, "CTRL+SHIFT+F9");
    const std::string log = read_text(control_dir() / "log");
    EXPECT_NE(log.find("bind save-clip trigger=CTRL+SHIFT+F9\n"), std::string::npos) << log;
    const std::string status = invoke(app, "get_status").body;
    EXPECT_NE(status.find(R"("hotkey":"Ctrl+Shift+F9","hotkey_ok":true,"hotkey_error":"")"), std::string::npos)
        << status;

    WatchedChild pages(event_stream(app, "main"));
    ASSERT_TRUE(pages.wait_for(": open", 120s));
    ASSERT_TRUE(buffered_at_least(app, 2)) << app.errors();
    // The press reaches the program through the portal alone: no key goes
    // through the X display, so the key grab cannot see it.
    ASSERT_EQ(press_shortcut("save-clip"), 1);
    const auto saved = pages.wait_for(kClipSaved, 120s);
    ASSERT_TRUE(saved) << pages.text() << app.output() << app.errors();
    const fs::path clip(*saved);
    EXPECT_EQ(clip.parent_path(), desk.home() / "Videos" / "Brivet");
    EXPECT_TRUE(fs::is_regular_file(clip)) << clip;
}

TEST(WaylandShortcut, AChangedHotkeyIsBoundAnewAndTheOldBindingLetGo) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings(kPicturesOnly));
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();
    ASSERT_TRUE(app.wait_for_output(kBound, 180s)) << app.output() << app.errors();

    auto config = Json::parse(invoke(app, "get_config").body).at("value");
    config["hotkey"] = "Alt+F10";
    const auto saved = invoke(app, "save_config", Json{{"config", config}}.dump());
    ASSERT_NE(saved.body.find("\"ok\":true"), std::string::npos) << saved.body;
    const auto bound = app.wait_for_output(kBound + "[\\s\\S]*" + kBound, 180s);
    ASSERT_TRUE(bound) << app.output() << app.errors();
    EXPECT_EQ(*bound, "F9");  // the first group: the first binding
    EXPECT_NE(app.output().find("delivers the save shortcut (ALT+F10)"), std::string::npos) << app.output();
    const std::string log = read_text(control_dir() / "log");
    EXPECT_NE(log.find("bind save-clip trigger=F9\nbind save-clip trigger=ALT+F10\n"), std::string::npos) << log;
    // Only the new binding is left to press.
    EXPECT_EQ(press_shortcut("save-clip"), 1);
}

TEST(WaylandShortcut, AShortcutTheDesktopRefusesIsLoggedOnceAndTheKeyGrabStillSaves) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    std::ofstream(control_dir() / "refuse-shortcuts").put('\n');
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings(kPicturesOnly));
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();

    const std::string refused = "the desktop's shortcut service does not deliver the shortcut";
    ASSERT_TRUE(app.wait_for_output(refused, 180s)) << app.output() << app.errors();
    EXPECT_NE(read_text(control_dir() / "log").find("bind save-clip trigger=F9\nshortcuts refused\n"),
              std::string::npos);
    // The grab holds the key: the status says the shortcut works.
    const std::string status = invoke(app, "get_status").body;
    EXPECT_NE(status.find(R"("hotkey":"F9","hotkey_ok":true,"hotkey_error":"")"), std::string::npos) << status;
    EXPECT_EQ(press_shortcut("save-clip"), 0);

    pressing_keys_saves_a_clip(app, "F9");

    // Said once, and not as an error: the shortcut works.
    const std::string said = app.output();
    EXPECT_EQ(said.find(refused), said.rfind(refused)) << said;
    EXPECT_FALSE(std::regex_search(said, std::regex("ERROR[^\n]*(shortcut|hotkey)"))) << said;
    reset_chooser();
}

TEST(WaylandShortcut, ABindingTheDesktopLeavesOpenHoldsUpNeitherTheKeyGrabNorAChange) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    // As a desktop that asks the user to confirm the shortcut, and nobody does.
    std::ofstream(control_dir() / "unanswered") << "BindShortcuts\n";
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings(kPicturesOnly));
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();
    const auto logged = [](const std::string& line, std::size_t times) {
        for (int i = 0; i < 1200; ++i) {
            const std::string log = read_text(control_dir() / "log");
            std::size_t n = 0;
            for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
            if (n >= times) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    ASSERT_TRUE(logged("unanswered BindShortcuts", 1)) << read_text(control_dir() / "log");
    // The grab holds the key meanwhile, and the status says it works.
    const auto status_says = [&](const std::string& part) {
        for (int i = 0; i < 1200; ++i) {
            if (invoke(app, "get_status").body.find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    EXPECT_TRUE(status_says(R"("hotkey":"F9","hotkey_ok":true,"hotkey_error":"")")) << invoke(app, "get_status").body;

    pressing_keys_saves_a_clip(app, "F9");

    // A change is taken at once: the open request is withdrawn and the new
    // combination asked for.
    auto config = Json::parse(invoke(app, "get_config").body).at("value");
    config["hotkey"] = "Alt+F10";
    const auto changed = invoke(app, "save_config", Json{{"config", config}}.dump());
    ASSERT_NE(changed.body.find("\"ok\":true"), std::string::npos) << changed.body;
    EXPECT_TRUE(status_says(R"("hotkey":"Alt+F10","hotkey_ok":true,"hotkey_error":"")"))
        << invoke(app, "get_status").body;
    EXPECT_TRUE(logged("closed BindShortcuts", 1)) << read_text(control_dir() / "log");
    EXPECT_TRUE(logged("unanswered BindShortcuts", 2)) << read_text(control_dir() / "log");
    pressing_keys_saves_a_clip(app, "alt+F10");
    reset_chooser();
}

}  // namespace
}  // namespace brivet
