// Figures for the Linux capture: the real X screen grab, latest-frame slot,
// pacer and encoder at 60 fps on the current display for a few seconds, next
// to `ffmpeg -f x11grab` with the same encoder arguments. A painter keeps the
// screen moving. Run on a display of the size to measure, for example
//   BRIVET_DESKTOP_WIDTH=1920 BRIVET_DESKTOP_HEIGHT=1080 scripts/with-desktop build/capture_bench 20
// With --portal, the screen comes from the ScreenCast portal and PipeWire
// instead, next to GStreamer's pipewiresrc piping the same raw pictures into
// ffmpeg with the same encoder arguments:
//   BRIVET_SCREENCAST_SIZE=1920x1080 BRIVET_SCREENCAST_FPS=60 scripts/with-wayland-desktop build/capture_bench --portal
//   20
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "cpu_time.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "encode/open_encoder.hpp"
#include "pipeline/capture_pipeline.hpp"
#include "platform/linux/pipewire_screen_source.hpp"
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

Figures measure_pipeline(int seconds, std::shared_ptr<platform::ScreenSource> screen) {
    auto processes = std::shared_ptr<platform::ProcessTable>(platform::make_proc_process_table());
    CaptureDevices devices{std::move(screen), platform::make_pulse_audio_source(processes), processes,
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
    const std::uint64_t p0 = (*pipeline)->buffer->packet_count();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double self1 = cpu_seconds(RUSAGE_SELF);
    const ChildUsage ff1 = live_children_usage("ffmpeg");
    const std::uint64_t p1 = (*pipeline)->buffer->packet_count();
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

// ffmpeg's arguments for libx264 with the fallback encoder's own settings,
// raw pictures on its standard input.
std::vector<std::string> x264_args(std::uint32_t width, std::uint32_t height) {
    const auto candidates = encoder_candidates();
    const auto x264 =
        std::find_if(candidates.begin(), candidates.end(), [](const EncoderCandidate& c) { return c.software; });
    return encoding_args(*x264, EncoderSettings{width, height, 60, 18, 2}, {});
}

// Runs a plain encoding command that writes `out` and reports its rate over
// `seconds` (0: over its wall time) and its CPU with every process it waited for.
Figures run_plain(const Command& cmd, const fs::path& out, const std::string& label, int seconds) {
    const double c0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    auto r = run_process(cmd);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double c1 = cpu_seconds(RUSAGE_CHILDREN);
    if (!r || !r->status.success()) {
        fmt::print("{} failed: {}\n", label, r ? r->err : fmt::format("{:#}", r.error()));
        return {};
    }
    const double packets = bench::count_video_packets(out);
    const double fps = packets / (seconds > 0 ? seconds : wall);
    fmt::print("{}: frames per second kept {:.1f} ({:.0f} frames in {:.1f} s), CPU {:.0f}%\n", label, fps, packets,
               wall, 100 * (c1 - c0) / wall);
    return {true, fps, 100 * (c1 - c0) / wall};
}

Figures measure_x11grab(int seconds, std::uint32_t width, std::uint32_t height) {
    auto tmp = TempDir::create("capture-bench");
    if (!tmp) return {};
    const auto out = tmp->path() / "grab.h264";
    Command cmd = command_for("ffmpeg");
    cmd.args =
        bench::x11grab_args(width, height, 60, 18, {"-t", std::to_string(seconds), "-f", "h264", "-y", out.string()});
    return run_plain(cmd, out, "ffmpeg -f x11grab", seconds);
}

// GStreamer reads the portal's PipeWire node and pipes its raw BGRx pictures
// into ffmpeg, which encodes them with the fallback encoder's arguments.
Figures measure_pipewiresrc(int seconds, std::uint32_t node, std::uint32_t width, std::uint32_t height) {
    auto args = x264_args(width, height);
    if (args.empty()) return {};
    // The raw input's pixel layout: what the node sends.
    auto format = std::find(args.begin(), args.end(), "-pix_fmt");
    if (format == args.end()) return {};
    *(format + 1) = "bgr0";
    auto tmp = TempDir::create("capture-bench");
    if (!tmp) return {};
    const auto out = tmp->path() / "pipewire.h264";
    args.insert(args.end(), {"-f", "h264", "-y", out.string()});
    // Two programs joined by a pipe; every value goes in as an argument.
    Command cmd = command_for("bash");
    cmd.args = {"-c",
                "gst-launch-1.0 -q pipewiresrc path=\"$1\" num-buffers=\"$2\" ! video/x-raw,format=BGRx ! fdsink fd=1 "
                "| ffmpeg \"${@:3}\"",
                "bash", std::to_string(node), std::to_string(seconds * 60)};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    return run_plain(cmd, out, "pipewiresrc | ffmpeg", 0);
}

// The closing line: both pipelines' figures and the CPU ratio ours/plain.
void print_comparison(const std::string& what, const Figures& ours, const std::string& plain_name, const Figures& plain,
                      const std::string& ratio_name) {
    fmt::print(
        "{}: brivet {:.1f} fps at {:.0f}% CPU (with its ffmpeg), {} {:.1f} fps at {:.0f}% CPU, "
        "CPU ratio brivet/{} {:.2f}\n",
        what, ours.fps, ours.cpu_percent, plain_name, plain.fps, plain.cpu_percent, ratio_name,
        ours.cpu_percent / std::max(plain.cpu_percent, 1e-9));
}

std::string read_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The portal's screen (the Wayland test desktop's moving picture) against
// pipewiresrc into ffmpeg.
int portal_bench(int seconds) {
    const char* control = std::getenv("BRIVET_SCREENCAST_CONTROL");
    if (!control) {
        std::fprintf(stderr, "capture_bench --portal runs on scripts/with-wayland-desktop\n");
        return 1;
    }
    std::uint32_t w = 0, h = 0;
    std::sscanf(read_line(fs::path(control) / "size").c_str(), "%ux%u", &w, &h);
    const auto node = static_cast<std::uint32_t>(std::atoi(read_line(fs::path(control) / "node").c_str()));
    auto tmp = TempDir::create("capture-bench-token");
    if (!tmp) return 1;
    fmt::print("PipeWire source {}x{}, 60 fps, {} s (ours after a {} s warm-up), {} logical CPUs\n", w, h, seconds,
               kWarmUp.count(), std::thread::hardware_concurrency());
    const Figures ours = measure_pipeline(seconds, platform::make_pipewire_screen_source(tmp->path() / "token"));
    const Figures plain = measure_pipewiresrc(seconds, node, w & ~1u, h & ~1u);
    if (!ours.ok || !plain.ok) return 1;
    print_comparison(fmt::format("{}x{}@60 from PipeWire", w, h), ours, "pipewiresrc | ffmpeg", plain, "plain");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--portal") return portal_bench(argc > 2 ? std::atoi(argv[2]) : 10);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "capture_bench needs an X display (run it under scripts/with-desktop)\n");
        return 1;
    }
    const auto [w, h] = bench::display_size();
    fmt::print("display {}x{}, 60 fps, {} s (ours after a {} s warm-up), {} logical CPUs\n", w, h, seconds,
               kWarmUp.count(), std::thread::hardware_concurrency());
    bench::ScreenPainter painter;
    const Figures ours = measure_pipeline(seconds, platform::make_x11_screen_source());
    const Figures grab = measure_x11grab(seconds, w, h);
    if (!ours.ok || !grab.ok) return 1;
    print_comparison(fmt::format("{}x{}@60", w, h), ours, "x11grab", grab, "x11grab");
    return 0;
}
