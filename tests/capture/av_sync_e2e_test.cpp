// Picture and sound stay together in a saved clip even when the encoder
// missed a burst of ticks: a source that flashes white and beeps at the same
// instant every second is played by ffplay on the test desktop, recorded
// through the real X screen, PulseAudio and encoder, with the encoder's input
// stalled for half a second in the middle; then every flash and beep of the
// clip is found with ffmpeg's signalstats and astats.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "encode/open_encoder.hpp"
#include "keyboard_focus.hpp"
#include "paint_root.hpp"
#include "pipeline/capture_pipeline.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_source.hpp"
#include "platform/linux/x11_screen_source.hpp"
#include "save/save_replay.hpp"
#include "support/desktop_servers.hpp"
#include "support/run_queue_wait.hpp"
#include "support/screen_watch.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using testing::paint_root;
using testing::ScopedEnv;
using testing::ScratchDir;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kFps = 60;
// The player's and the recorder's threads are watched for how long they wait
// for a processor, a stretch at a time; more waiting than the budget in one
// stretch (all their threads together), and single flashes may show late.
constexpr std::chrono::milliseconds kWaitStretch{100};
constexpr std::chrono::milliseconds kWaitBudget{80};

// The real encoder, except that one call sleeps when asked to: the pacer then
// misses every tick of that half second, as it does on a starved machine.
class StallingEncoder : public Encoder {
public:
    struct Control {
        std::atomic<bool> stall{false};
        std::atomic<int64_t> stalled_at{0};  // time stamp of the picture whose encode stalled
    };
    StallingEncoder(std::unique_ptr<Encoder> inner, std::shared_ptr<Control> control)
        : inner_(std::move(inner)), control_(std::move(control)) {}
    Result<std::optional<Packet>> encode_frame(const VideoFrame& frame, int64_t pts) override {
        if (control_->stall.exchange(false)) {
            control_->stalled_at.store(pts);
            std::this_thread::sleep_for(500ms);
        }
        return inner_->encode_frame(frame, pts);
    }
    std::string label() const override { return inner_->label(); }
    bool runs_on_cpu() const override { return inner_->runs_on_cpu(); }

private:
    std::unique_ptr<Encoder> inner_;
    std::shared_ptr<Control> control_;
};

std::string run_ok(Command c) {
    auto r = run_process(c);
    EXPECT_TRUE(r && r->status.success()) << c.describe() << "\n" << (r ? r->err : "");
    return r ? r->out : "";
}

// (time, value) pairs from the file the metadata/ametadata filters print.
std::vector<std::pair<double, double>> printed_values(const std::filesystem::path& file, const std::string& key) {
    std::vector<std::pair<double, double>> out;
    std::ifstream in(file);
    std::string line;
    double time = 0;
    while (std::getline(in, line)) {
        if (auto at = line.find("pts_time:"); at != std::string::npos) {
            time = std::stod(line.substr(at + 9));
        } else if (line.starts_with(key + "=")) {
            const std::string v = line.substr(key.size() + 1);
            out.emplace_back(time, v == "-inf" ? -1000.0 : std::stod(v));
        }
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The time of the picture before the one at `t`; far back for the first,
// as what it shows may have begun before the clip.
double picture_before(const std::vector<std::pair<double, double>>& series, double t) {
    double before = -1e9;
    for (const auto& [time, value] : series) {
        if (time >= t) break;
        before = time;
    }
    return before;
}

// Times where the value rises above `threshold` after at least `quiet`
// seconds below it.
std::vector<double> onsets(const std::vector<std::pair<double, double>>& series, double threshold, double quiet) {
    std::vector<double> out;
    double last_above = -1e9;
    for (const auto& [t, v] : series) {
        if (v <= threshold) continue;
        if (t - last_above > quiet) out.push_back(t);
        last_above = t;
    }
    return out;
}

TEST(AvSyncEndToEnd, EveryBeepFollowsItsFlashByTheSameSmallDelayAcrossDroppedTicks) {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "needs an X display and a sound server: run under scripts/with-desktop";
    }
    ScratchDir dir;
    ScopedEnv home("HOME", (dir / "home").string());
    paint_root(0x000000);

    // The source: black with a white flash and a 1 kHz beep of 100 ms at the
    // start of every second.
    const auto source = dir / "flash-beep.mkv";
    run_ok(Command{"ffmpeg",
                   {"-v",
                    "error",
                    "-f",
                    "lavfi",
                    "-i",
                    fmt::format("color=c=black:s={}x{}:r={}:d=40,drawbox=c=white:t=fill:enable='lt(mod(t,1),0.1)'",
                                kWidth, kHeight, kFps),
                    "-f",
                    "lavfi",
                    "-i",
                    "aevalsrc=exprs='if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':s=48000:d=40",
                    "-ac",
                    "2",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-g",
                    "60",
                    "-c:a",
                    "pcm_s16le",
                    source.string()},
                   {},
                   {}});
    ASSERT_TRUE(std::filesystem::exists(source));

    Command play{"ffplay",
                 {"-v", "error", "-autoexit", "-noborder", "-left", "0", "-top", "0", "-x", std::to_string(kWidth),
                  "-y", std::to_string(kHeight), source.string()},
                 {},
                 {{"SDL_AUDIODRIVER", "pulseaudio"}, {"SDL_VIDEODRIVER", "x11"}}};
    testing::FocusBackToPointerRoot focus_back;  // ffplay takes the keyboard focus
    auto player = Child::spawn(play, {.out = Stdio::null, .err = Stdio::null});
    ASSERT_TRUE(player);
    // How long the player, the recorder and the desktop's X and sound
    // servers wait for a processor, from the player's start to the end of the
    // recording: the servers show the player's pictures and play its sound,
    // and the recorder grabs through them, so a server held up moves a flash
    // or a beep as much as the player held up does.
    const auto servers = testing::desktop_servers(std::getenv("DISPLAY"), std::getenv("PULSE_SERVER"));
    std::vector<pid_t> watched{::getpid(), player->pid()};
    for (pid_t server : {servers.x_server, servers.sound_server}) {
        if (server) watched.push_back(server);
    }
    testing::RunQueueWatch waits(watched, kWaitStretch);
    // Each on its own as well: a failure then says which of them was held up.
    std::vector<std::pair<std::string, std::unique_ptr<testing::RunQueueWatch>>> each;
    for (const auto& [name, pid] : {std::pair<std::string, pid_t>{"recorder", ::getpid()},
                                    {"player", player->pid()},
                                    {"X server", servers.x_server},
                                    {"sound server", servers.sound_server}}) {
        if (pid)
            each.emplace_back(name, std::make_unique<testing::RunQueueWatch>(std::vector<pid_t>{pid}, kWaitStretch));
    }
    // ffplay's own picture and sound settle during its first second.
    std::this_thread::sleep_for(2s);

    Config config;
    config.fps = kFps;
    config.buffer_secs = 30;
    config.width = kWidth;
    config.height = kHeight;
    config.capture_microphone = false;
    config.clip_dir = dir / "clips";
    config.clip_name_template = "sync";
    auto stall = std::make_shared<StallingEncoder::Control>();
    auto processes = std::shared_ptr<platform::ProcessTable>(platform::make_proc_process_table());
    // What each grab saw in the middle of the player's picture.
    auto screen = std::make_shared<testing::ScreenWatch>(kWidth / 2, kHeight / 2);
    CaptureDevices devices{std::make_unique<testing::WatchedScreenSource>(platform::make_x11_screen_source(), screen),
                           platform::make_pulse_audio_source(processes), processes,
                           [stall](const EncoderSettings& s) -> Result<std::unique_ptr<Encoder>> {
                               auto e = open_encoder(s);
                               if (!e) return fail(std::move(e.error()));
                               return std::unique_ptr<Encoder>(std::make_unique<StallingEncoder>(std::move(*e), stall));
                           }};
    auto pipeline = start_pipeline(config, devices);
    ASSERT_TRUE(pipeline) << pipeline.error().chained();
    const Recorder recorder = recorder_handle(**pipeline);
    ASSERT_EQ(recorder.tracks.size(), 1u);

    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(7s);
    stall->stall.store(true);
    std::this_thread::sleep_for(7s);
    const auto recorded = std::chrono::steady_clock::now() - started;
    waits.stop();
    for (auto& [name, watch] : each) watch->stop();

    // The burst really happened: a gap of at least 0.4 s between pictures
    // just after the stalled one (a grab that waited for the encoder may
    // come first).
    const int64_t stalled = stall->stalled_at.load();
    int64_t gap = 0;
    double burst_at = 0;  // seconds into the clip
    {
        const BufferSnapshot snap = recorder.buffer->snapshot();
        for (size_t i = 1; i < snap.packets.size(); ++i) {
            const int64_t pts = snap.packets[i]->pts;
            if (pts <= stalled || pts > stalled + 15'000'000) continue;
            if (pts - snap.packets[i - 1]->pts <= gap) continue;
            gap = pts - snap.packets[i - 1]->pts;
            burst_at = static_cast<double>(pts - snap.first_pts) / 1e7;
        }
    }
    ASSERT_GE(gap, 4'000'000) << "the stalled encoder left no gap";

    // The clip's sound is the AAC kept while recording, which must hold the
    // whole buffered window.
    ASSERT_TRUE(recorder.sound);
    int64_t window_start = 0, window_end = 0;
    {
        const BufferSnapshot snap = recorder.buffer->snapshot();
        window_start = snap.first_pts;
        window_end = snap.packets.back()->pts;
    }
    EXPECT_TRUE(recorder.sound->cut({recorder.tracks[0].spec_index}, window_start, window_end));

    NoForegroundInfo nobody;
    auto clip = save_replay(recorder, nobody, [](auto&&...) -> Result<void> { return {}; });
    ASSERT_TRUE(clip) << clip.error().chained();
    // Killed outright: ffplay asked to quit can hang for good waiting for its own threads.
    player->kill(SIGKILL);
    (void)player->wait();
    pipeline->reset();

    const auto luma = dir / "luma.txt";
    const auto level = dir / "level.txt";
    run_ok(
        Command{"ffmpeg",
                {"-v", "error", "-i", clip->string(), "-map", "0:v", "-vf",
                 "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=" + luma.string(), "-f", "null", "-"},
                {},
                {}});
    run_ok(Command{"ffmpeg",
                   {"-v", "error", "-i", clip->string(), "-map", "0:a:0", "-af",
                    "asetnsamples=n=120:p=0,astats=metadata=1:reset=1,ametadata=mode=print:key=lavfi.astats.Overall."
                    "RMS_level:file=" +
                        level.string(),
                    "-f", "null", "-"},
                   {},
                   {}});
    const auto pictures = printed_values(luma, "lavfi.signalstats.YAVG");
    const auto flashes = onsets(pictures, 128.0, 0.5);
    const auto beeps = onsets(printed_values(level, "lavfi.astats.Overall.RMS_level"), -30.0, 0.5);
    ASSERT_GE(flashes.size(), 8u) << "flashes seen in " << std::chrono::duration<double>(recorded).count() << " s";
    ASSERT_GE(beeps.size(), 8u);

    // Each flash with the beep nearest to it. A flash that began while no
    // picture was taken (in the burst, or across any missed tick) shows first
    // on the picture that ends the gap, so its own moment is not in the clip:
    // it counts for the medians but not flash by flash.
    std::vector<double> delays, timed, before, after;
    for (double f : flashes) {
        auto nearest = std::min_element(beeps.begin(), beeps.end(),
                                        [f](double a, double b) { return std::abs(a - f) < std::abs(b - f); });
        if (std::abs(*nearest - f) >= 0.4) continue;
        delays.push_back(*nearest - f);
        (f < burst_at ? before : after).push_back(*nearest - f);
        if (f - picture_before(pictures, f) < 1.5 / kFps) timed.push_back(*nearest - f);
    }
    std::string all;
    for (double d : delays) all += fmt::format(" {:.0f}", d * 1000);
    all += fmt::format(" (the gap ends at {:.3f} s)", burst_at);
    ASSERT_GE(delays.size(), flashes.size() - 1) << "flashes without a beep near them; delays in ms:" << all;
    ASSERT_GE(before.size(), 3u) << "burst at " << burst_at << " s";
    ASSERT_GE(after.size(), 3u) << "burst at " << burst_at << " s";

    // The player and the grab keep flashes and beeps together to a frame or
    // two only when they get the processor on time, which is judged by how
    // long they waited for it while the clip was made: a burst of load at the
    // player's start shows a flash late by a quarter of a second and lets its
    // picture drift from its sound by tens of milliseconds, and a load average
    // taken after the fact misses it.
    using Ms = std::chrono::duration<double, std::milli>;
    const auto waited = waits.worst_stretch();
    const bool on_time = waited && *waited <= kWaitBudget;
    std::string apart;
    for (const auto& [name, watch] : each) {
        const auto alone = watch->worst_stretch();
        apart += fmt::format("{}{} {}", apart.empty() ? "" : ", ", name,
                             alone ? fmt::format("{:.0f} ms", Ms(*alone).count()) : std::string("not known"));
    }
    std::string times = "; flashes at";
    for (double f : flashes) times += fmt::format(" {:.3f}", f);
    times += " s; beeps at";
    for (double b : beeps) times += fmt::format(" {:.3f}", b);
    const std::string context =
        fmt::format("waited for a processor {} in one stretch ({}){} s; delays in ms:{}",
                    waited ? fmt::format("{:.0f} ms", Ms(*waited).count()) : std::string("for a time not known"), apart,
                    times, all);

    // The recording apart from the player, at any load: each picture in the
    // clip is a grabbed image placed at the frame nearest its capture time
    // (or a later one when that is taken), counted from the buffer's first
    // picture. So no flash shows before the grab that first saw it, give or
    // take half a frame of that rounding.
    const std::vector<testing::WatchedGrab> grabs = screen->grabs();
    for (double f : flashes) {
        const int64_t shown = window_start + std::llround(f * 1e7);
        // The grab after the last dark one up to the frame showing the flash
        // (the first grab when the flash was on from the start).
        auto first_bright = grabs.begin();
        for (auto g = grabs.begin(); g != grabs.end() && g->time <= shown + 10'000'000 / (2 * kFps); ++g) {
            if (!g->bright) first_bright = std::next(g);
        }
        ASSERT_NE(first_bright, grabs.end()) << "no grab saw the flash the clip shows at " << f << " s";
        const double grabbed = static_cast<double>(first_bright->time - window_start) / 1e7;
        EXPECT_GE(f, grabbed - 0.5 / kFps - 0.001)
            << "the flash shows at " << f << " s, before it was grabbed at " << grabbed << " s";
    }

    // Laid out at one rate, every picture after the burst would show half a
    // second early: the delays after it would jump by 500 ms. The medians
    // hold against the odd late frame of a busy machine; a player that did
    // not run on time is held to less than half the fault.
    EXPECT_LE(std::abs(median(after) - median(before)), on_time ? 0.035 : 0.2) << context;
    EXPECT_LE(std::abs(median(delays)), on_time ? 0.060 : 0.2) << context;

    // Flash by flash, within two frames of each other and close. All but the
    // burst's flash, one on the clip's first picture and one after a missed
    // tick are timed.
    ASSERT_GE(timed.size() + 3, delays.size());
    if (!on_time) {
        std::cout << context << ": flash-by-flash spread not checked\n";
        return;
    }
    const auto [low, high] = std::minmax_element(timed.begin(), timed.end());
    EXPECT_LE(*high - *low, 0.035) << context;
    EXPECT_LE(std::max(std::abs(*low), std::abs(*high)), 0.060) << context;
}

}  // namespace
}  // namespace brivet
