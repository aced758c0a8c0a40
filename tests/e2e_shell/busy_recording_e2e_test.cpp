// The program records while the machine is busy, as it is when a game runs:
// every clip it saves holds picture and sound over the same span, with
// rising decoding times and the sound copied from what was encoded while
// recording, whether the screen moved, stood still, was paused or had been.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "base/process.hpp"
#include "e2e_shell/e2e_requirements.hpp"
#include "e2e_shell/running_brivet.hpp"
#include "support/busy_loops.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
using namespace std::chrono_literals;

// Repaints the X root window with a new colour every frame interval until
// stopped: a moving picture.
class MovingPicture {
public:
    MovingPicture() : thread_([this] { run(); }) {}
    ~MovingPicture() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) == 0) {
            xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            for (std::uint32_t n = 0; running_; ++n) {
                const std::uint32_t rgb = (n * 0x0f1f2f) & 0xffffff;
                xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXEL, &rgb);
                xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
                xcb_flush(c);
                std::this_thread::sleep_for(33ms);
            }
        }
        xcb_disconnect(c);
    }
    std::atomic<bool> running_{true};
    std::thread thread_;
};

std::string probe(const std::vector<std::string>& args) {
    auto r = run_process(Command{"ffprobe", args, {}, {}});
    return r && r->status.success() ? r->out : "";
}

struct ClipCheck {
    double video_secs = 0;
    std::vector<double> audio_secs;
    size_t pictures = 0;
    size_t repeated_dts = 0;      // pictures whose decoding time is not after the one before
    double first_group_secs = 0;  // from the first picture to the second key frame
};

ClipCheck check_clip(const std::string& clip) {
    ClipCheck c;
    const auto streams = nlohmann::json::parse(
        probe({"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "json", clip}))["streams"];
    for (const auto& s : streams) {
        const double d = std::stod(s.value("duration", std::string("0")));
        if (s["codec_type"] == "video") c.video_secs = d;
        if (s["codec_type"] == "audio") c.audio_secs.push_back(d);
    }
    const auto packets = nlohmann::json::parse(probe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                      "packet=dts,pts_time,flags", "-of", "json", clip}))["packets"];
    long long previous = 0;
    double first_time = 0;
    int key_frames = 0;
    for (const auto& p : packets) {
        const long long dts = p["dts"].get<long long>();
        if (c.pictures > 0 && dts <= previous) ++c.repeated_dts;
        previous = dts;
        const double time = std::stod(p.value("pts_time", std::string("0")));
        if (c.pictures == 0) first_time = time;
        if (p.value("flags", std::string()).starts_with("K") && ++key_frames == 2)
            c.first_group_secs = time - first_time;
        ++c.pictures;
    }
    if (key_frames < 2) c.first_group_secs = c.video_secs;
    return c;
}

TEST(BusyRecordingE2E, EveryClipHoldsPictureAndSoundOverOneSpan) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    ASSERT_TRUE(desk.write_settings("fps = 30\nbuffer_secs = 30\naudio_apps = []\n"));

    // Four busy loops per core the test may use, each ending by itself
    // should this process die first.
    BusyLoops hog(600s);
    ASSERT_GT(hog.size(), 0u);
    MovingPicture moving;
    RunningBrivet app(desk);
    // Starting takes longer on a busy machine.
    app.bridge_base(180s);

    // The buffer fills while the picture moves.
    const std::regex full(R"("buffered_secs":(2[89]|[3-9]\d)\.)");
    std::string status;
    for (const auto end = std::chrono::steady_clock::now() + 180s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(500ms)) {
        status = invoke(app, "get_status").body;
        if (std::regex_search(status, full)) break;
    }
    ASSERT_TRUE(std::regex_search(status, full)) << status << app.output() << app.errors();

    std::vector<std::pair<std::string, std::string>> clips;  // (situation, path)
    auto save = [&](const std::string& situation) {
        const auto reply = invoke(app, "save_clip");
        std::smatch m;
        const std::regex saved(R"x(\{"ok":true,"value":"([^"]+)"\})x");
        if (std::regex_search(reply.body, m, saved)) {
            clips.emplace_back(situation, m[1]);
        } else {
            ADD_FAILURE() << situation << ": " << reply.body;
        }
    };
    save("busy, moving picture");
    moving.stop();
    std::this_thread::sleep_for(40s);
    save("after 40 s of a still screen");
    ASSERT_EQ(invoke(app, "set_paused", R"({"paused":true})").body, R"({"ok":true,"value":null})");
    std::this_thread::sleep_for(15s);
    save("15 s into a pause");
    ASSERT_EQ(invoke(app, "set_paused", R"({"paused":false})").body, R"({"ok":true,"value":null})");
    std::this_thread::sleep_for(10s);
    save("10 s after the pause");

    const std::string log = app.output() + app.errors();
    for (const auto& [situation, clip] : clips) {
        SCOPED_TRACE(situation + ": " + clip);
        const ClipCheck c = check_clip(clip);
        EXPECT_GT(c.video_secs, 5.0);
        // The buffer keeps 30 s and at most its oldest group of pictures
        // more: 2 s of frames at the default key-frame interval, longer in
        // time when the encoder kept fewer than 30 of them a second.
        EXPECT_LE(c.video_secs, 30.0 + c.first_group_secs + 0.1) << "first group " << c.first_group_secs << " s";
        // The mix, the desktop and the microphone.
        ASSERT_EQ(c.audio_secs.size(), 3u);
        for (double a : c.audio_secs) EXPECT_NEAR(a, c.video_secs, 0.15);
        EXPECT_GT(c.pictures, 0u);
        EXPECT_EQ(c.repeated_dts, 0u);
        // The metadata's length is the clip's span.
        std::ifstream meta(fs::path(clip).parent_path() / ".dulo" / (fs::path(clip).stem().string() + ".json"));
        ASSERT_TRUE(meta);
        const auto j = nlohmann::json::parse(meta, nullptr, false);
        ASSERT_TRUE(j.is_object());
        EXPECT_NEAR(j.value("duration_secs", -1.0), c.video_secs, 0.15);
    }
    // Every save copied all three streams kept while recording.
    const std::regex copied("3 of 3 audio streams copied");
    const auto found = std::distance(std::sregex_iterator(log.begin(), log.end(), copied), std::sregex_iterator());
    EXPECT_EQ(found, static_cast<long>(clips.size())) << log;
    EXPECT_EQ(clips.size(), 4u);
}

}  // namespace
}  // namespace brivet
