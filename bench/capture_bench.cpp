// Figures for the Linux capture: the real X screen grab, latest-frame slot,
// pacer and encoder at 60 fps on the current display for a few seconds, next
// to `ffmpeg -f x11grab` with the same encoder arguments. A painter keeps the
// screen moving. Run on a display of the size to measure, for example
//   BRIVET_DESKTOP_WIDTH=1920 BRIVET_DESKTOP_HEIGHT=1080 scripts/with-desktop build/capture_bench 20
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "cpu_time.hpp"
#include "encode/open_encoder.hpp"
#include "pipeline/capture_pipeline.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_source.hpp"
#include "platform/linux/x11_screen_source.hpp"
#include "screen_grab.hpp"

using namespace brivet;
using brivet::bench::ChildUsage;
using brivet::bench::cpu_seconds;
using brivet::bench::live_children_usage;
using Clock = std::chrono::steady_clock;

constexpr auto kWarmUp = std::chrono::seconds(3);

namespace {

// What one pipeline kept and cost over the measured time.
struct Figures {
    bool ok = false;
    double fps = 0;
    double cpu_percent = 0;  // every process of the pipeline together
};

Figures measure_pipeline(int seconds) {
    auto processes = std::shared_ptr<platform::ProcessTable>(platform::make_proc_process_table());
    CaptureDevices devices{platform::make_x11_screen_source(), platform::make_pulse_audio_source(processes), processes,
                           [](const EncoderSettings& s) { return open_encoder(s); }};
    Config config;
    config.fps = 60;
    config.buffer_secs = static_cast<std::uint32_t>(seconds) + 30;
    config.capture_microphone = false;
    config.capture_desktop_audio = true;
    auto pipeline = start_pipeline(config, devices);
    if (!pipeline) {
        fmt::print("pipeline did not start: {:#}\n", pipeline.error());
        return {};
    }
    // ffmpeg's start (its first pictures take longest) leaves a lag of access
    // units that the one-unit-per-tick hand-back carries along ever after: a
    // constant offset, not a rate. Measure the steady state after it.
    std::this_thread::sleep_for(kWarmUp);
    const double self0 = cpu_seconds(RUSAGE_SELF);
    const ChildUsage ff0 = live_children_usage("ffmpeg");
    const auto t0 = Clock::now();
    std::uint64_t p0 = 0;
    {
        std::lock_guard lock((*pipeline)->buffer->mutex);
        p0 = (*pipeline)->buffer->buffer.packet_count;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double self1 = cpu_seconds(RUSAGE_SELF);
    const ChildUsage ff1 = live_children_usage("ffmpeg");
    std::uint64_t p1 = 0;
    {
        std::lock_guard lock((*pipeline)->buffer->mutex);
        p1 = (*pipeline)->buffer->buffer.packet_count;
    }
    const double kept = static_cast<double>(p1 - p0) / wall;
    const double self_pct = 100 * (self1 - self0) / wall, ff_pct = 100 * (ff1.cpu - ff0.cpu) / wall;
    fmt::print(
        "brivet: encoder {}, frames per second kept {:.1f}, dropped {:.0f} of {:.0f}, CPU of this process "
        "{:.0f}%, CPU of ffmpeg {:.0f}%, ffmpeg's minor page faults {:.0f} ({:.1f} per frame)\n",
        (*pipeline)->encoder_label, kept, std::max(0.0, wall * 60 - static_cast<double>(p1 - p0)), wall * 60, self_pct,
        ff_pct, ff1.minor_faults - ff0.minor_faults,
        (ff1.minor_faults - ff0.minor_faults) / std::max(1.0, static_cast<double>(p1 - p0)));
    return {true, kept, self_pct + ff_pct};
}

Figures measure_x11grab(int seconds, std::uint32_t width, std::uint32_t height) {
    auto tmp = TempDir::create("capture-bench");
    if (!tmp) return {};
    const auto out = tmp->path() / "grab.h264";
    Command cmd = hidden_command("ffmpeg");
    cmd.args = bench::x11grab_args(width, height, 60, 18, {"-t", std::to_string(seconds), "-f", "h264", "-y", out.string()});
    const double c0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    auto r = run_process(cmd);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double c1 = cpu_seconds(RUSAGE_CHILDREN);
    if (!r || !r->status.success()) {
        fmt::print("ffmpeg x11grab failed: {}\n", r ? r->err : fmt::format("{:#}", r.error()));
        return {};
    }
    const double packets = bench::count_video_packets(out);
    fmt::print("ffmpeg -f x11grab: frames per second kept {:.1f} ({:.0f} frames in {:.1f} s), CPU of ffmpeg {:.0f}%\n",
               packets / seconds, packets, wall, 100 * (c1 - c0) / wall);
    return {true, packets / seconds, 100 * (c1 - c0) / wall};
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "capture_bench needs an X display (run it under scripts/with-desktop)\n");
        return 1;
    }
    const auto [w, h] = bench::display_size();
    fmt::print("display {}x{}, 60 fps, {} s (ours after a {} s warm-up), {} logical CPUs\n", w, h, seconds,
               kWarmUp.count(), std::thread::hardware_concurrency());
    bench::ScreenPainter painter;
    const Figures ours = measure_pipeline(seconds);
    const Figures grab = measure_x11grab(seconds, w, h);
    if (!ours.ok || !grab.ok) return 1;
    fmt::print(
        "{}x{}@60: brivet {:.1f} fps at {:.0f}% CPU (with its ffmpeg), x11grab {:.1f} fps at {:.0f}% CPU, "
        "CPU ratio brivet/x11grab {:.2f}\n",
        w, h, ours.fps, ours.cpu_percent, grab.fps, grab.cpu_percent,
        ours.cpu_percent / std::max(grab.cpu_percent, 1e-9));
    return 0;
}
