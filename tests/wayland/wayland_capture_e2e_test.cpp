// The program on a Wayland session records the screen the desktop's
// ScreenCast portal grants: the real portal front end, a scripted screen
// chooser and a moving test picture in PipeWire (scripts/with-wayland-desktop).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "base/process.hpp"
#include "capture/tone_support.hpp"
#include "support/test_env.hpp"
#include "wayland/wayland_test_desktop.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
using namespace std::chrono_literals;

// Saves through the page command; the clip's path.
std::optional<fs::path> save_clip(RunningBrivet& app) {
    const std::string body = invoke(app, "save_clip").body;
    std::smatch m;
    if (!std::regex_search(body, m, std::regex(R"x("value":"([^"]+)")x"))) return std::nullopt;
    return fs::path(m[1].str());
}

struct ClipPictures {
    std::string size;                  // "WxH"
    std::vector<std::string> digests;  // one per picture, in order
};

ClipPictures pictures_of(const fs::path& clip) {
    ClipPictures out;
    auto probe = run_process(Command{"ffprobe",
                                     {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                                      "-of", "csv=p=0:s=x", clip.string()},
                                     {},
                                     {}});
    if (probe && probe->status.success()) {
        out.size = probe->out;
        while (!out.size.empty() && out.size.back() == '\n') out.size.pop_back();
    }
    auto md5 = run_process(
        Command{"ffmpeg", {"-v", "error", "-i", clip.string(), "-map", "0:v:0", "-f", "framemd5", "-"}, {}, {}});
    if (md5 && md5->status.success()) {
        std::istringstream lines(md5->out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#') continue;
            out.digests.push_back(line.substr(line.rfind(',') + 1));
        }
    }
    return out;
}

// Pictures that differ from the one before them.
std::size_t changes(const std::vector<std::string>& digests) {
    std::size_t n = 0;
    for (std::size_t i = 1; i < digests.size(); ++i) n += digests[i] != digests[i - 1];
    return n;
}

// The test picture changes in every frame it sends. The program's rate equals
// the source's here, yet a machine busy enough drops many of them, and the
// clip repeats the picture before; a frozen capture repeats it throughout. A
// second's worth of new and of distinct pictures tells the two apart.
bool moving(const ClipPictures& pictures) {
    const std::set<std::string> distinct(pictures.digests.begin(), pictures.digests.end());
    return changes(pictures.digests) >= 30 && distinct.size() >= 30;
}

std::string chooser_size() {
    std::string size = read_text(control_dir() / "size");
    while (!size.empty() && size.back() == '\n') size.pop_back();
    return size;
}

fs::path restore_token(const DesktopHome& desk) {
    return desk.data() / "com.tamso.brivet" / "screencast-restore-token";
}

TEST(WaylandCapture, ASaveHoldsTheGrantedScreensMovingPicturesAtItsSize) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings(kPicturesOnly));
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();
    ASSERT_TRUE(buffered_at_least(app, 6)) << app.errors();

    // One monitor, the cursor drawn in, kept until revoked; the user was asked.
    const std::string log = read_text(control_dir() / "log");
    EXPECT_NE(log.find("select types=1 cursor_mode=2 persist_mode=2\nasked\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(restore_token(desk)));

    auto clip = save_clip(app);
    ASSERT_TRUE(clip) << app.errors();
    const ClipPictures pictures = pictures_of(*clip);
    EXPECT_EQ(pictures.size, chooser_size());
    EXPECT_TRUE(moving(pictures)) << *clip;
}

TEST(WaylandCapture, ASecondStartReusesTheChoiceWithoutAsking) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("audio_apps = []\n"));
    {
        RunningBrivet first(desk, kWaylandSession);
        ASSERT_TRUE(bridge_listens(first)) << first.errors();
        ASSERT_TRUE(buffered_at_least(first, 1)) << first.errors();
    }
    ASSERT_TRUE(fs::is_regular_file(restore_token(desk)));
    // Were the chooser to ask now, it would refuse.
    std::ofstream(control_dir() / "refuse").put('\n');
    RunningBrivet second(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(second)) << second.errors();
    EXPECT_TRUE(buffered_at_least(second, 1)) << second.errors();
    const std::string log = read_text(control_dir() / "log");
    EXPECT_NE(log.find("asked\n"), std::string::npos) << log;
    EXPECT_NE(log.find("restored\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    // The token the portal answered with is kept for the next start.
    EXPECT_FALSE(read_text(restore_token(desk)).empty());
    reset_chooser();
}

TEST(WaylandCapture, AStartThePortalRefusesOrNeverAnswersStopsWithTheReasonAndRecordsNothing) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    const struct {
        const char* what;
        const char* control;  // the back end's control file
        const char* content;
        const char* reason;  // the program's last words name it
        const char* logged;  // the back end's log shows it
    } cases[] = {
        {"the user cancels the picker", "refuse", "\n", "screen capture was not allowed", "refused"},
        // A desktop that hangs: the program does not wait for good, and
        // withdraws its request.
        {"the portal never answers", "unanswered", "CreateSession\n",
         "the screen-sharing portal gave no answer within 20 seconds (CreateSession)", "closed CreateSession"},
    };
    for (const auto& c : cases) {
        reset_chooser();
        std::ofstream(control_dir() / c.control) << c.content;
        DesktopHome desk;
        ASSERT_TRUE(desk.write_settings("audio_apps = []\n"));
        RunningBrivet app(desk, kWaylandSession);
        // The program ends; its last words name the reason.
        for (int i = 0; i < 1800 && app.errors().find("Error:") == std::string::npos; ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_NE(app.errors().find(c.reason), std::string::npos) << c.what << ": " << app.errors();
        for (int i = 0; i < 300 && read_text(control_dir() / "log").find(c.logged) == std::string::npos; ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_NE(read_text(control_dir() / "log").find(c.logged), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(restore_token(desk))) << c.what;
        const fs::path clip_dir = desk.home() / "Videos" / "Brivet";
        EXPECT_TRUE(!fs::exists(clip_dir) || fs::is_empty(clip_dir)) << c.what;
    }
    reset_chooser();
}

// The first sound stream of a clip, as interleaved stereo at 48 kHz.
std::vector<float> sound_of(const fs::path& clip) {
    auto pcm = run_process(
        Command{"ffmpeg",
                {"-v", "error", "-i", clip.string(), "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"},
                {},
                {}});
    if (!pcm || !pcm->status.success()) return {};
    std::vector<float> samples(pcm->out.size() / sizeof(float));
    std::memcpy(samples.data(), pcm->out.data(), samples.size() * sizeof(float));
    return samples;
}

TEST(WaylandCapture, AShareTheDesktopEndsStopsRecordingAndEveryLaterSaveKeepsItsLastPicturesAndSound) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    DesktopHome desk;
    // A short buffer, so that the sound goes on for several times its length
    // in a few seconds.
    ASSERT_TRUE(
        desk.write_settings("audio_apps = []\ncapture_desktop_audio = true\ncapture_microphone = false\nfps = 30\n"
                            "buffer_secs = 3\nkeyframe_interval_secs = 1\n"));
    ScratchDir sounds;
    const fs::path tone = make_tone(sounds.path(), 440, 120);
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();
    WatchedChild player(play_command("paplay", tone, "", 200));
    // The overlay speaks while the main window is not in front.
    EXPECT_EQ(invoke(app, "window_close").body, R"({"ok":true,"value":null})");
    WatchedChild pages(event_stream(app, "main"));
    WatchedChild overlay(event_stream(app, "overlay"));
    ASSERT_TRUE(pages.wait_for(": open", 120s) && overlay.wait_for(": open", 120s));
    ASSERT_TRUE(buffered_at_least(app, 3)) << app.errors();
    EXPECT_NE(invoke(app, "get_status").body.find(R"("recording_stopped":false)"), std::string::npos);
    // The buffer turns over (3 s and a group of pictures), so that all it
    // holds was recorded with the tone playing.
    std::this_thread::sleep_for(5s);

    // The desktop stops the share, as when the user ends it from the desktop.
    auto ended = run_process(
        Command{"gdbus",
                {"call", "--session", "--dest", "org.freedesktop.impl.portal.desktop.brivettest", "--object-path",
                 "/org/freedesktop/portal/desktop", "--method", "org.brivet.TestScreenCast.EndSessions"},
                {},
                {}});
    ASSERT_TRUE(ended && ended->status.success());
    EXPECT_TRUE(pages.wait_for(R"("event":"recording-stopped")", 120s)) << pages.text() << app.errors();
    EXPECT_TRUE(overlay.wait_for(R"("kind":"error","text":"Recording stopped")", 120s)) << overlay.text();
    // The page's status says so, until a restart.
    EXPECT_NE(invoke(app, "get_status").body.find(R"("recording_stopped":true)"), std::string::npos);

    // No video is added any more: what was buffered stays, and saves the
    // same, sound included, however long after.
    const std::regex secs_re(R"("buffered_secs":([0-9.]+))");
    const auto buffered = [&] {
        std::smatch m;
        const std::string body = invoke(app, "get_status").body;
        return std::regex_search(body, m, secs_re) ? std::stod(m[1]) : -1.0;
    };
    const double before = buffered();
    auto soon = save_clip(app);
    ASSERT_TRUE(soon) << app.errors();
    // The tone plays on for three times the buffer's length and more.
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(buffered(), before);
    auto later = save_clip(app);
    ASSERT_TRUE(later) << app.errors();

    const ClipPictures pictures = pictures_of(*later);
    EXPECT_EQ(pictures.size, chooser_size());
    EXPECT_TRUE(moving(pictures)) << *later;
    EXPECT_EQ(pictures.digests, pictures_of(*soon).digests);
    const std::vector<float> first = sound_of(*soon);
    const std::vector<float> last = sound_of(*later);
    EXPECT_GT(rms(first), 0.05) << *soon;
    EXPECT_GT(tone_power(last, 440), 100 * tone_power(last, 1000)) << *later;
    EXPECT_EQ(last.size(), first.size());
    EXPECT_GT(rms(last), 0.9 * rms(first)) << *later;
}

// A monitor of its own for one test: a second feeder whose node the chooser
// grants while it lives; the desktop's own picture is granted again after.
class OwnMonitor {
public:
    OwnMonitor()
        : feeder_(Command{std::string(BRIVET_BINARY_DIR) + "/tests/wayland/test_screen_feeder",
                          {"brivet-test-screen-own", "320", "240", "30"},
                          {},
                          {}}),
          node_(read_text(control_dir() / "node")),
          size_(read_text(control_dir() / "size")) {
        const auto id = feeder_.wait_for(R"(node (\d+))", 60s);
        if (!id) throw std::runtime_error("the second test picture did not start: " + feeder_.errors());
        std::ofstream(control_dir() / "node") << *id << "\n";
        std::ofstream(control_dir() / "size") << "320x240\n";
    }
    ~OwnMonitor() {
        std::ofstream(control_dir() / "node") << node_;
        std::ofstream(control_dir() / "size") << size_;
    }
    // Its node goes away, as an unplugged output's does.
    void unplug() { ::kill(feeder_.pid(), SIGKILL); }

private:
    WatchedChild feeder_;
    std::string node_, size_;
};

TEST(WaylandCapture, AScreenNodeThatGoesAwayStopsRecordingWithANotice) {
    REQUIRE_WAYLAND_TEST_DESKTOP();
    reset_chooser();
    OwnMonitor monitor;
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("audio_apps = []\n"));
    RunningBrivet app(desk, kWaylandSession);
    ASSERT_TRUE(bridge_listens(app)) << app.errors();
    WatchedChild pages(event_stream(app, "main"));
    ASSERT_TRUE(pages.wait_for(": open", 120s));
    ASSERT_TRUE(buffered_at_least(app, 1)) << app.errors();

    // The portal's session stays open; only the node is gone.
    monitor.unplug();
    EXPECT_TRUE(pages.wait_for(R"("event":"recording-stopped")", 120s)) << pages.text() << app.errors();
    // The log names the cause; it travels on another pipe than the event.
    const auto said = [&] { return app.output() + app.errors(); };
    for (int i = 0; i < 300 && said().find("node went away") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(said().find("node went away"), std::string::npos) << said();
    EXPECT_EQ(read_text(control_dir() / "log").find("ended"), std::string::npos);
}

}  // namespace
}  // namespace brivet
