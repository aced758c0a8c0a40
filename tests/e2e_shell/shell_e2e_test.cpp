/*
 * Starts the built Brivet program against a scratch desktop home and checks its outside behaviour
 * end to end. It covers the token-guarded local test bridge that serves pages, commands and clip
 * files, start-up failures that must end with exit code 1, the single-copy rule, and how a hidden
 * main window comes back. Each test makes its own DesktopHome, writes any settings before the
 * program starts, and then talks to the running program over HTTP through the bridge URL. Window
 * visibility is read from the X display with xdotool, filtered by the program's process id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/files.hpp"
#include "base/json.hpp"
#include "e2e_shell/e2e_requirements.hpp"
#include "e2e_shell/running_brivet.hpp"
#include "support/loopback_client.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;

// Percent-encodes a path for an asset URL. Letters, digits and the characters / - . _ pass
// through; every other byte, including each byte of a multi-byte UTF-8 character, becomes % and
// two upper-case hex digits. For example, "my clip.mp4" becomes "my%20clip.mp4".
std::string percent_encoded(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            // {:02X} pads to two digits, so a byte below 16, such as a tab (9), becomes "%09"
            // rather than "%9".
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// Waits until the program's window titled `title` is shown (or hidden).
// GTK also makes an unmapped client-leader window of the same name, so only
// visible windows count; other tests' programs share the display, so only
// this process's windows count.
bool wait_for_window_state(pid_t pid, const std::string& title, const std::string& state) {
    // Any state other than "IsViewable" means waiting for the window to drop out of the visible
    // list, as the "IsUnMapped" callers do.
    bool want_visible = state == "IsViewable";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 50 ms for up to 30 seconds and returns false when the deadline passes.
    while (std::chrono::steady_clock::now() < deadline) {
        auto search = run_process(Command{
            "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + title + "$"}, {}, {}});
        // Returns false at once when xdotool itself cannot be run, instead of polling until the
        // deadline.
        if (!search) return false;
        // A window counts as shown only when xdotool succeeds and prints at least one window id; a
        // failed search is read as hidden.
        bool visible = search->status.success() && !search->out.empty();
        if (visible == want_visible) return true;
        ::usleep(50 * 1000);
    }
    return false;
}

// Checks that index.html comes back with the bridge script injected and a same-origin
// Content-Security-Policy. It also checks that each command call answers with {"ok":...} JSON for
// a success, an unknown name, a bad argument, a duplicated key and a refused URL.
TEST(ShellE2E, ServesPagesAndCommandsOverTheTestBridge) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    RunningBrivet app(desk);
    auto page = http(app.bridge_base() + "index.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<script src=\"__bridge.js\"></script>"), std::string::npos);
    EXPECT_NE(page.headers.find("Content-Security-Policy: default-src 'self'"), std::string::npos);

    auto autoedit = invoke(app, "debug_autoedit");
    EXPECT_EQ(autoedit.body, R"({"ok":true,"value":false})");
    // Command names are matched exactly: "Get_status" differs from the get_status used by other
    // tests only in case, yet it is not found.
    auto unknown = invoke(app, "Get_status");
    EXPECT_EQ(unknown.body, R"({"ok":false,"error":"Command Get_status not found"})");
    // A negative width does not fit the u32 the command expects, so the error names the argument
    // and the command. The last argument is sent as the call's window, as the raw body below
    // shows.
    auto bad = invoke(app, "overlay_resize", R"({"width":-1,"height":5})", "overlay");
    EXPECT_EQ(
        bad.body,
        R"({"ok":false,"error":"invalid args `width` for command `overlay_resize`: invalid value: integer `-1`, expected u32"})");
    // A key given twice rejects the call, as brivet-invoke rejects it.
    auto twice = http(app.bridge_base() + "invoke", {},
                      R"({"cmd":"overlay_resize","args":{"width":10,"height":5,"width":20},"window":"overlay"})");
    EXPECT_EQ(twice.body, R"({"ok":false,"error":"invalid call: duplicate key `width`"})");
    // A file URL is turned away by open_url; only web URLs are opened.
    auto refused = invoke(app, "open_url", R"({"url":"file:///etc/passwd"})");
    EXPECT_EQ(refused.body, R"({"ok":false,"error":"refusing to open a non-web URL"})");
}

// The bridge answers 404 when the token is wrong in any way and 403 when the Host or Origin header
// names a foreign host. A localhost Origin on the bridge's own port is accepted.
TEST(ShellE2E, TestBridgeChecksTokenHostAndOrigin) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    RunningBrivet app(desk);
    std::string port = app.port();
    EXPECT_EQ(http("http://127.0.0.1:" + port + "/t/wrong-token-99/index.html").status, 404);
    // A token that differs only in its last character, or is cut short or
    // runs on, opens nothing.
    std::string near = bridge_token();
    // Flips the last character between '0' and '1', so the near token differs from the real one in
    // exactly that place whatever it ended with: "…5" becomes "…0" and "…0" becomes "…1".
    near.back() = near.back() == '0' ? '1' : '0';
    // Three near misses are tried: the last character changed, the last character dropped, and a
    // "0" added.
    for (const std::string& token : {near, bridge_token().substr(0, bridge_token().size() - 1), bridge_token() + "0"}) {
        EXPECT_EQ(http("http://127.0.0.1:" + port + "/t/" + token + "/index.html").status, 404) << token;
    }
    EXPECT_EQ(http(app.bridge_base() + "index.html", {"-H", "Host: evil.example:" + port}).status, 403);
    EXPECT_EQ(http(app.bridge_base() + "index.html", {"-H", "Origin: http://evil.example"}).status, 403);
    EXPECT_EQ(http(app.bridge_base() + "index.html", {"-H", "Origin: http://localhost:" + port}).status, 200);
}

// Opens 400 connections that send nothing and, while they stay open, expects get_status to answer
// 200 with an ok value. Idle connections must not keep the bridge from serving others.
TEST(ShellE2E, TestBridgeAnswersThroughAFloodOfConnectionsThatSendNothing) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    RunningBrivet app(desk);
    auto idle = idle_connections(static_cast<std::uint16_t>(std::stoi(app.port())), 400);
    // If fewer than 400 connections could be opened, the flood is not the one the test means to
    // make, so the test stops here.
    ASSERT_EQ(idle.size(), 400u);
    auto status = invoke(app, "get_status");
    EXPECT_EQ(status.status, 200) << status.headers;
    EXPECT_TRUE(status.body.starts_with(R"({"ok":true,"value":{)")) << status.body;
}

// Settings with a syntax error (a doubled "=") must stop start-up with exit code 1 and an "Error:
// " message that names brivet.toml.
TEST(ShellE2E, InvalidSettingsEndStartUpWithExitCodeOne) {
    REQUIRE_DESKTOP();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("buffer_secs = = 3\n"));
    Command cmd{std::string(BRIVET_BINARY_DIR) + "/brivet", {}, desk.home(), desk.env()};
    auto run = run_process(cmd);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 1);
    // rfind from position 0 only finds a match at the very start, so this checks that stderr
    // begins with "Error: ".
    EXPECT_EQ(run->err.rfind("Error: ", 0), 0u) << run->err;
    EXPECT_NE(run->err.find("brivet.toml"), std::string::npos) << run->err;
    EXPECT_EQ(run->out.find("test bridge listening"), std::string::npos);  // nothing started
}

// When capture cannot start, the program must exit with code 1, and its stderr must begin with the
// "could not start capture" error.
TEST(ShellE2E, ARecorderThatCannotStartEndsStartUpWithExitCodeOne) {
    REQUIRE_DESKTOP();
    DesktopHome desk;
    auto env = desk.env();
    env.emplace_back("DISPLAY", ":1999");  // no such X server: the screen cannot be captured
    auto run = run_process(Command{std::string(BRIVET_BINARY_DIR) + "/brivet", {}, desk.home(), env});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 1);
    EXPECT_EQ(run->err.rfind("Error: could not start capture: ", 0), 0u) << run->err;
    EXPECT_EQ(run->out.find("test bridge listening"), std::string::npos);  // no window, no bridge
}

// With the first copy's main window hidden in the tray, a second launch must exit with code 0,
// print both messages, and make the first copy's window visible again.
TEST(ShellE2E, ASecondCopyExitsAndRaisesTheFirstCopysWindow) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    RunningBrivet first(desk);
    first.bridge_base();
    ASSERT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsViewable"));
    // Closing the main window hides it in the tray (minimize_to_tray is on by default).
    EXPECT_EQ(invoke(first, "window_close").body, R"({"ok":true,"value":null})");
    // Waiting until the window is gone before the second launch means the final check shows that
    // the window came back, not that it was never hidden.
    ASSERT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsUnMapped"));

    Command second{std::string(BRIVET_BINARY_DIR) + "/brivet", {}, desk.home(), desk.env()};
    auto run = run_process(second);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 0);
    EXPECT_NE(run->out.find("another Brivet is already running; showing it instead"), std::string::npos) << run->out;
    EXPECT_NE(run->out.find("brought the running Brivet to the front"), std::string::npos) << run->out;
    EXPECT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsViewable"));
}

TEST(ShellE2E, AClosedMainWindowComesBackOnASecondLaunch) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("minimize_to_tray = false\n"));
    RunningBrivet first(desk);
    first.bridge_base();
    ASSERT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsViewable"));
    // With minimize to tray off the window closes for good, and the program
    // keeps recording.
    EXPECT_EQ(invoke(first, "window_close").body, R"({"ok":true,"value":null})");
    ASSERT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsUnMapped"));
    // The core still answers get_status after the window has closed, which shows the program kept
    // running without its main window.
    EXPECT_NE(invoke(first, "get_status").body.find("\"ok\":true"), std::string::npos);

    // Runs two launches in a row, each bringing the window back and then closing it again. The
    // second launch checks that a window reopened once can be reopened after a further close.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        auto run = run_process(Command{std::string(BRIVET_BINARY_DIR) + "/brivet", {}, desk.home(), desk.env()});
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status.code, 0);
        EXPECT_NE(run->out.find("brought the running Brivet to the front"), std::string::npos) << run->out;
        EXPECT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsViewable"));
        // The page of the new window works: it reaches the core again.
        EXPECT_EQ(invoke(first, "window_close").body, R"({"ok":true,"value":null})");
        ASSERT_TRUE(wait_for_window_state(first.pid(), "Brivet", "IsUnMapped"));
    }
}

// The same closed-window start, but the way back is the tray. FakeTray is given the label "Open
// Brivet", its bus environment is passed to the program, and a click must show the window again.
TEST(ShellE2E, AClosedMainWindowComesBackFromTheTray) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("minimize_to_tray = false\n"));
    FakeTray tray(desk, "Open Brivet");
    RunningBrivet app(desk, {tray.bus_env});
    // On failure both processes' stderr is printed, since registration involves both of them.
    ASSERT_TRUE(tray.registered()) << tray.errors() << app.errors();
    ASSERT_TRUE(wait_for_window_state(app.pid(), "Brivet", "IsViewable"));
    EXPECT_EQ(invoke(app, "window_close").body, R"({"ok":true,"value":null})");
    ASSERT_TRUE(wait_for_window_state(app.pid(), "Brivet", "IsUnMapped"));
    ASSERT_TRUE(tray.click()) << tray.errors();
    EXPECT_TRUE(wait_for_window_state(app.pid(), "Brivet", "IsViewable"));
}

// Serves a 5000-byte clip whose byte i is 'a' + i % 26, so any range can be predicted: bytes 10-14
// are 'k' to 'o' because 10 % 26 is 10.
TEST(ShellE2E, AssetProtocolServesRangesInsideTheScopeOnly) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    fs::path clips = desk.home() / "Videos" / "Brivet";
    fs::create_directories(clips);
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(write_file_atomic(clips / "my clip.mp4", bytes));
    ASSERT_TRUE(write_file_atomic(desk.home() / "secret.txt", "secret"));
    // A symlink inside the clip folder points at a file outside it; the last check below expects
    // it to be refused even though its own path lies in the folder.
    fs::create_symlink(desk.home() / "secret.txt", clips / "leak.mp4");

    RunningBrivet app(desk);
    std::string asset = app.bridge_base() + "asset";
    // Only spaces are encoded here, which is all the clip name needs; slashes stay as path
    // separators.
    auto encoded = [](const fs::path& p) {
        std::string out;
        for (char c : p.string()) out += c == ' ' ? std::string("%20") : std::string(1, c);
        return out;
    };
    std::string clip = asset + encoded(clips / "my clip.mp4");

    auto whole = http(clip);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_NE(whole.headers.find("Content-Type: video/mp4"), std::string::npos);

    auto one = http(clip, {"-H", "Range: bytes=100-199"});
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.body, bytes.substr(100, 100));
    EXPECT_NE(one.headers.find("Content-Range: bytes 100-199/5000"), std::string::npos);

    // "-10" is a suffix range, meaning the last 10 bytes, offsets 4990 to 4999.
    auto tail = http(clip, {"-H", "Range: bytes=-10"});
    EXPECT_EQ(tail.body, bytes.substr(4990));

    // Two ranges in one request come back as multipart/byteranges, and each part carries its own
    // Content-Range header before its bytes.
    auto many = http(clip, {"-H", "Range: bytes=0-4,10-14"});
    EXPECT_EQ(many.status, 206);
    EXPECT_NE(many.headers.find("Content-Type: multipart/byteranges; boundary="), std::string::npos);
    EXPECT_NE(many.body.find("Content-Range: bytes 0-4/5000\r\n\r\nabcde"), std::string::npos);
    EXPECT_NE(many.body.find("Content-Range: bytes 10-14/5000\r\n\r\nklmno"), std::string::npos);

    // A start at 6000 lies past the 5000-byte end, so the range cannot be satisfied and the answer
    // is 416.
    EXPECT_EQ(http(clip, {"-H", "Range: bytes=6000-"}).status, 416);
    EXPECT_EQ(http(asset + encoded(desk.home() / "secret.txt")).status, 403);
    // Videos/Brivet/../../secret.txt names home/secret.txt. A path that starts inside the scope
    // but climbs out with ".." is refused like the direct path.
    EXPECT_EQ(http(asset + encoded(clips / ".." / ".." / "secret.txt")).status, 403);
    // This is the same climb with the dots percent-encoded as %2e%2e, and it must be refused too.
    EXPECT_EQ(http(asset + encoded(clips) + "/%2e%2e/%2e%2e/secret.txt").status, 403);
    EXPECT_EQ(http(asset + encoded(clips / "leak.mp4")).status, 403);
}

TEST(ShellE2E, AssetScopeLeavesTheHomeFolderOutAndFollowsTheClipFolder) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    // The desktop names the home folder as the Videos folder, as xdg-user-dirs
    // does once ~/Videos is removed.
    fs::create_directories(desk.dir / "config");
    ASSERT_TRUE(write_file_atomic(desk.dir / "config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\n"));
    ASSERT_TRUE(write_file_atomic(desk.home() / "secret.txt", "secret"));
    ASSERT_TRUE(write_file_atomic(desk.home() / "Videos" / "old.mp4", "old clip"));
    const fs::path drive = desk.dir / "drive" / "clips";
    fs::create_directories(drive / ".dulo");
    ASSERT_TRUE(write_file_atomic(drive / "a.mp4", "clip"));
    ASSERT_TRUE(write_file_atomic(drive / ".dulo" / "a.jpg", "thumb"));
    ASSERT_TRUE(write_file_atomic(drive / ".dulo" / "a.json", "{}"));
    ASSERT_TRUE(write_file_atomic(drive / "notes.txt", "notes"));

    RunningBrivet app(desk);
    const std::string asset = app.bridge_base() + "asset";
    // Encodes the whole path with percent_encoded, so names made only of letters, digits, dots,
    // dashes and slashes pass unchanged.
    auto status = [&](const fs::path& p) { return http(asset + percent_encoded(p.string())).status; };
    EXPECT_EQ(status(desk.home() / "secret.txt"), 403);
    EXPECT_EQ(status(desk.home() / "Videos" / "old.mp4"), 200);
    EXPECT_EQ(status(drive / "a.mp4"), 403);  // not the clip folder yet

    // The user picks the folder on the other drive: it takes effect at once.
    auto config = Json::parse(invoke(app, "get_config").body).at("value");
    config["clip_dir"] = drive.string();
    auto saved = invoke(app, "save_config", Json{{"config", config}}.dump());
    ASSERT_NE(saved.body.find("\"ok\":true"), std::string::npos) << saved.body;
    EXPECT_EQ(status(drive / "a.mp4"), 200);
    EXPECT_EQ(status(drive / ".dulo" / "a.jpg"), 200);
    EXPECT_EQ(status(drive / ".dulo" / "a.json"), 403);
    EXPECT_EQ(status(drive / "notes.txt"), 403);
    EXPECT_EQ(status(desk.home() / "secret.txt"), 403);
}

}  // namespace
}  // namespace brivet
