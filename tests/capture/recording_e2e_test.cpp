// A few seconds recorded through the real Linux layer (X screen, PulseAudio,
// /proc, the X hotkey) and the real encoder, saved by a hotkey press, and
// checked with ffprobe and ffmpeg; get_status through the dispatcher.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/process.hpp"
#include "encode/open_encoder.hpp"
#include "main/app_state.hpp"
#include "main/clip_saving.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "paint_root.hpp"
#include "pipeline/recorder_thread.hpp"
#include "pipeline/save_worker.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_source.hpp"
#include "platform/linux/x11_hotkey_service.hpp"
#include "platform/linux/x11_screen_source.hpp"
#include "shell/recorded_app.hpp"
#include "support/eventually.hpp"
#include "support/test_env.hpp"
#include "tone_support.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using namespace brivet::testing;

// Runs a program to completion and records a non-fatal failure, with its stderr, if it could not
// run or exited unsuccessfully. It returns stdout, or "" on failure, so later parsing fails
// visibly.
std::string run_ok(std::string program, std::vector<std::string> args) {
    Command c = command_for(std::move(program));
    c.args = std::move(args);
    auto r = run_process(c);
    EXPECT_TRUE(r && r->status.success()) << c.describe() << "\n" << (r ? r->err : "");
    return r ? r->out : "";
}

// The promise makes the call block until the handler answers, whether the handler answers inline
// or from another thread.
ipc::Answer call(Dispatcher& d, const std::string& name) {
    std::promise<ipc::Answer> answer;
    auto done = answer.get_future();
    EXPECT_TRUE(d.invoke_handler(ipc::Invocation{name, Json::object(), false, "main"},
                                 [&](ipc::Answer a) { answer.set_value(std::move(a)); }));
    return done.get();
}

TEST(RecordingEndToEnd, AHotkeyPressSavesTheScreenColourAndTheDesktopTone) {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "needs an X display and a sound server: run under scripts/with-desktop";
    }
    ScratchDir dir;
    // HOME, LOCALAPPDATA and XDG_CONFIG_HOME point into the scratch directory so that nothing
    // touches real settings. With TZ=UTC, the date and time in the clip name do not depend on the
    // host.
    ScopedEnv home("HOME", (dir / "home").string());
    ScopedEnv local("LOCALAPPDATA", (dir / "local").string());
    ScopedEnv config_home("XDG_CONFIG_HOME", (dir / "config").string());
    ScopedEnv tz("TZ", "UTC");
    const auto clips = dir / "clips";
    std::filesystem::create_directories(clips);
    // The root window is painted with R 0x20, G 0x80, B 0xc0, which the pixel checks below read
    // back.
    paint_root(0x2080c0);
    // The 8-second tone lasts past the wait for 4 buffered seconds, so the saved clip holds sound.
    auto tone = make_tone(dir.path(), 440, 8);

    Config config;
    config.fps = 15;
    config.buffer_secs = 10;
    config.width = 320;
    config.height = 180;
    // With the microphone off, the clip has one audio track, checked below as "Desktop".
    config.capture_microphone = false;
    config.clip_dir = clips;
    config.clip_name_template = "Test {date} {time}";

    // The application state as start-up makes it, before the recorder answers.
    AppState state;
    state.settings_path = dir / "local" / "brivet.toml";
    state.live->update([&](LiveSettings& live) { live.clip_dir = clips; });
    // The hotkey starts as "registering" and not ok, so the first status must show that state.
    state.hotkey = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{"F9", "registering", false});
    RecordedApp pages;
    CommandTable table;
    register_all_commands(table);
    Dispatcher dispatcher(table, state, pages);
    // The first status is taken before any recorder exists. Parsing into ordered_json keeps the
    // key order so that it can be compared.
    auto first = call(dispatcher, "get_status");
    ASSERT_TRUE(first);
    auto status = nlohmann::ordered_json::parse(*first);
    std::vector<std::string> keys;
    for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"buffered_secs", "buffered_mb", "tracks", "hotkey", "hotkey_ok", "hotkey_error",
                                        "clip_dir", "game", "cloud_enabled", "storage_bytes", "storage_limit_bytes",
                                        "paused", "encoder", "trash_count", "recording_stopped"}));
    EXPECT_EQ(status["hotkey_error"], "registering");
    EXPECT_EQ(status["hotkey_ok"], false);
    EXPECT_EQ(status["game"], "");
    EXPECT_TRUE(status["storage_limit_bytes"].is_null());
    EXPECT_EQ(status["recording_stopped"], false);

    // One process table is shared by the audio source and the devices.
    auto processes = std::shared_ptr<platform::ProcessTable>(platform::make_proc_process_table());
    CaptureDevices devices{platform::make_x11_screen_source(), platform::make_pulse_audio_source(processes), processes,
                           [](const EncoderSettings& s) { return open_encoder(s); }};
    auto [startup_tx, startup_rx] = make_channel<StartupReply>();
    auto [change_tx, change_rx] = make_channel<std::string>();
    auto [save_tx, save_rx] = make_channel<SaveRequest>();
    std::atomic<bool> running{true};
    RecorderThreadArgs args{
        config, std::move(startup_tx), std::move(change_rx), std::move(save_tx), "F9", state.hotkey, devices, [] {
            return platform::make_x11_hotkey_service();
        }};
    // The capture thread keeps running while the lambda returns true, and setting running to false
    // makes it finish.
    std::thread capture([&] { capture_thread_main(std::move(args), [&] { return running.load(); }); });
    auto reply = startup_rx.recv();
    ASSERT_TRUE(reply);
    // The startup reply holds either a Recorder or an error string, and the string is printed on
    // failure.
    ASSERT_TRUE(std::holds_alternative<Recorder>(*reply)) << std::get<std::string>(*reply);
    state.recorder = std::make_shared<Recorder>(std::get<Recorder>(*reply));
    // Hotkey registration finishes after the thread starts, so its status is polled for up to 5 s.
    ASSERT_TRUE(eventually([&] { return state.hotkey->read().ok; }, 5s)) << state.hotkey->read().error;

    auto player = Child::spawn(play_command("paplay", tone), {.out = Stdio::null, .err = Stdio::null});
    ASSERT_TRUE(player);
    // The save is sent only once at least 4 s are buffered, so the clip has several seconds to
    // check.
    ASSERT_TRUE(eventually([&] { return state.recorder->buffer->stats().seconds >= 4.0; }, 30s));

    auto app = std::make_shared<RecordedApp>();
    // The worker takes the save receiver and writes each requested clip through write_clip with
    // the shared state.
    std::thread worker([&, rx = std::move(save_rx)]() mutable {
        save_worker_main(std::move(rx), app, *state.recorder, state.recording,
                         [&state](const Recorder&) { return write_clip(state); });
    });
    // xdotool sends a real F9 key press, which the X hotkey service turns into a save request.
    run_ok("xdotool", {"key", "F9"});
    ASSERT_TRUE(eventually([&] { return !app->events().empty(); }, 60s));
    std::this_thread::sleep_for(300ms);  // a second request would have shown by now
    running = false;
    capture.join();  // drops the last sender: the worker ends
    worker.join();

    const auto events = app->events();
    // One save: "clip-saved", then "clip-indexed" once its side files are written.
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].event, "clip-saved") << events[0].payload;
    EXPECT_EQ(events[1].event, "clip-indexed");
    // The "clip-indexed" payload names the same clip as "clip-saved".
    EXPECT_EQ(events[1].payload, events[0].payload);
    const auto notices = app->overlays();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, "saving");
    EXPECT_EQ(notices[1].kind, "saved");
    const std::string clip = nlohmann::json::parse(events[0].payload).get<std::string>();
    // The payload is a JSON string holding the clip path, which must be in the configured clip
    // directory.
    EXPECT_EQ(std::filesystem::path(clip).parent_path(), clips);

    auto probe = nlohmann::json::parse(run_ok("ffprobe", {"-v", "error", "-show_streams", "-of", "json", clip}));
    // There must be two streams: H.264 video at the configured size, and the Desktop audio track,
    // named by its handler tag.
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][0]["width"], 320);
    EXPECT_EQ(probe["streams"][0]["height"], 180);
    EXPECT_EQ(probe["streams"][1]["codec_type"], "audio");
    EXPECT_EQ(probe["streams"][1]["tags"]["handler_name"], "Desktop");

    // The picture: the painted colour, give or take the YUV round trip.
    std::string pixels =
        run_ok("ffmpeg", {"-v", "error", "-i", clip, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    ASSERT_EQ(pixels.size(), 320u * 180 * 4);
    // The centre pixel is row 90, column 160 of a 320-wide frame at 4 bytes each: (90 × 320 + 160)
    // × 4 = 115,840.
    const std::size_t centre = (90 * 320 + 160) * 4;
    // In BGRA order, byte 0 is blue 0xc0, byte 1 green 0x80 and byte 2 red 0x20. Each may be off
    // by up to 12.
    EXPECT_NEAR(static_cast<unsigned char>(pixels[centre]), 0xc0, 12);
    EXPECT_NEAR(static_cast<unsigned char>(pixels[centre + 1]), 0x80, 12);
    EXPECT_NEAR(static_cast<unsigned char>(pixels[centre + 2]), 0x20, 12);

    // The Desktop track: the 440 Hz tone.
    std::string pcm =
        run_ok("ffmpeg", {"-v", "error", "-i", clip, "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
    // The track is decoded as interleaved stereo 32-bit floats at 48 kHz and copied into floats.
    // More than 96,000 values is over one second.
    std::vector<float> samples(pcm.size() / sizeof(float));
    std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(float));
    ASSERT_GT(samples.size(), 48000u * 2);
    EXPECT_GT(tone_power(samples, 440), 100 * tone_power(samples, 1000));
    // The tone must be loud as well as dominant: an RMS above 0.05.
    EXPECT_GT(rms(samples), 0.05);

    // The status now shows the running recorder.
    auto later = nlohmann::ordered_json::parse(*call(dispatcher, "get_status"));
    EXPECT_EQ(later["hotkey_ok"], true);
    EXPECT_EQ(later["hotkey_error"], "");
    EXPECT_EQ(later["tracks"], nlohmann::json::array({"Desktop"}));
    EXPECT_GT(later["buffered_secs"].get<double>(), 3.0);
    // The status reports the same encoder name as the running recorder.
    EXPECT_EQ(later["encoder"], state.recorder->encoder);
    // The hotkey's save refreshed the storage figures: the clip is counted.
    EXPECT_GE(later["storage_bytes"].get<std::uint64_t>(), std::filesystem::file_size(clip));
}

}  // namespace
}  // namespace brivet
