// The program records from the start: the status reaches the pages, the
// global hotkey saves a clip, and the pages and the overlay hear of it.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "base/process.hpp"
#include "e2e_shell/e2e_requirements.hpp"
#include "e2e_shell/running_brivet.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
using namespace std::chrono_literals;

// A "clip-saved" event in a page's event stream; its group is the clip's path.
const std::string kClipSaved = R"x("event":"clip-saved","payload":"([^"]+)")x";

// Polls get_status until `pattern` matches its answer; the last answer.
std::string status_when(RunningBrivet& app, const std::string& pattern) {
    std::regex re(pattern);
    std::string body;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        body = invoke(app, "get_status").body;
        if (std::regex_search(body, re)) break;
        std::this_thread::sleep_for(200ms);
    }
    return body;
}

std::string stream_types(const fs::path& clip) {
    auto r = run_process(Command{
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", clip.string()}, {}, {}});
    return r && r->status.success() ? r->out : "";
}

TEST(ShellE2E, TheHotkeySavesAClipAndThePagesAndOverlayHearOfIt) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    // Other tests play through programs named like the default watched
    // applications; without them the tracks are the desktop and the mic.
    ASSERT_TRUE(desk.write_settings("audio_apps = []\n"));
    RunningBrivet app(desk);
    const fs::path clip_dir = desk.home() / "Videos" / "Brivet";

    // The recorder holds the default hotkey and has buffered a few seconds.
    std::string status = status_when(app, R"("buffered_secs":([3-9]|\d\d))");
    EXPECT_NE(status.find(R"("hotkey":"F9","hotkey_ok":true,"hotkey_error":"")"), std::string::npos) << status;
    EXPECT_NE(status.find(R"("clip_dir":")" + clip_dir.string() + "\""), std::string::npos) << status;
    EXPECT_NE(status.find(R"("tracks":["Desktop","Mic"])"), std::string::npos) << status;
    EXPECT_NE(status.find(R"("paused":false)"), std::string::npos) << status;
    EXPECT_NE(status.find(R"x("encoder":"ffmpeg (CPU)")x"), std::string::npos) << status;

    // With the main window in front, its page reports the save itself; in
    // the tray, the overlay does.
    EXPECT_EQ(invoke(app, "window_close").body, R"({"ok":true,"value":null})");
    WatchedChild pages(event_stream(app, "main"));
    WatchedChild overlay(event_stream(app, "overlay"));
    ASSERT_TRUE(pages.wait_for(": open") && overlay.wait_for(": open"));

    auto pressed = run_process(Command{"xdotool", {"key", "F9"}, {}, {}});
    ASSERT_TRUE(pressed && pressed->status.success());

    auto saved = pages.wait_for(kClipSaved, 60s);
    ASSERT_TRUE(saved) << pages.text() << app.errors();
    const fs::path clip(*saved);
    EXPECT_EQ(clip.parent_path(), clip_dir);
    EXPECT_EQ(clip.extension(), ".mp4");
    // The screen's picture, the desktop and microphone tracks and the mix.
    EXPECT_EQ(stream_types(clip), "h264\naac\naac\naac\n");
    // The saved notice comes first; the metadata and thumbnail follow it.
    const auto side_files_written = [&] {
        for (const auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(100ms)) {
            if (fs::is_regular_file(clip_dir / ".dulo" / (clip.stem().string() + ".json")) &&
                fs::is_regular_file(clip_dir / ".dulo" / (clip.stem().string() + ".jpg"))) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(side_files_written()) << clip;

    // The overlay's page loads at start-up, and until it is ready only the
    // newest notice waits for it: a save faster than that load reaches it as
    // "saved" alone. A page that has shown a notice is ready, so the next
    // save shows both.
    const std::string saved_notice = R"("event":"overlay-show","payload":\{"kind":"saved")";
    ASSERT_TRUE(overlay.wait_for(saved_notice)) << overlay.text();
    auto again = run_process(Command{"xdotool", {"key", "F9"}, {}, {}});
    ASSERT_TRUE(again && again->status.success());
    EXPECT_TRUE(overlay.wait_for(saved_notice + R"([\s\S]*"kind":"saving"[\s\S]*)" + saved_notice, 60s))
        << overlay.text();
    // The saving notice's cue, synthesised into the cues folder to be played.
    const fs::path cue = desk.data() / "com.tamso.brivet" / "cues" / "cue-bloom.wav";
    for (int i = 0; i < 50 && !fs::is_regular_file(cue); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::is_regular_file(cue)) << cue;
    // The overlay's notices are for the overlay only.
    EXPECT_EQ(pages.text().find("overlay-show"), std::string::npos) << pages.text();
}

TEST(ShellE2E, TheTraysSaveItemSavesAClip) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("audio_apps = []\n"));
    FakeTray tray(desk, "Save clip now");
    RunningBrivet app(desk, {tray.bus_env});
    // The icon registers during start-up: wait for the program to be up first.
    app.bridge_base();
    ASSERT_TRUE(tray.registered()) << tray.errors() << app.errors();
    std::string status = status_when(app, R"("buffered_secs":([2-9]|\d\d))");
    ASSERT_NE(status.find(R"("paused":false)"), std::string::npos) << status;
    WatchedChild pages(event_stream(app, "main"));
    ASSERT_TRUE(pages.wait_for(": open"));

    ASSERT_TRUE(tray.click()) << tray.errors();
    auto saved = pages.wait_for(kClipSaved, 60s);
    ASSERT_TRUE(saved) << pages.text() << app.errors();
    EXPECT_EQ(fs::path(*saved).parent_path(), desk.home() / "Videos" / "Brivet");
    EXPECT_EQ(stream_types(*saved), "h264\naac\naac\naac\n");
    // The save refreshed the storage figures at once, as the page's save
    // does: the status counts the clip.
    const std::string after = invoke(app, "get_status").body;
    std::smatch bytes;
    ASSERT_TRUE(std::regex_search(after, bytes, std::regex(R"("storage_bytes":(\d+))"))) << after;
    EXPECT_GE(std::stoull(bytes[1]), fs::file_size(*saved));
}

}  // namespace
}  // namespace brivet
