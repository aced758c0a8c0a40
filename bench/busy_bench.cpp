// Figures for recording while a game keeps the machine busy: with four busy
// loops per logical CPU running (started and stopped here, each bounded in
// time), the capture pipeline's start-up time (from the start through the
// encoder choice to the first buffered picture) and the frame rate it keeps,
// next to `ffmpeg -f x11grab` with the same encoder arguments under the same
// load (start-up to its first encoded picture). A painter keeps the screen
// moving. Run it under the private desktop, for example
//   scripts/with-desktop build/busy_bench 10 30
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "encode/open_encoder.hpp"
#include "pipeline/capture_pipeline.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_source.hpp"
#include "platform/linux/x11_screen_source.hpp"
#include "screen_grab.hpp"
#include "support/busy_loops.hpp"

using namespace brivet;
using brivet::testing::BusyLoops;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWarmUp = std::chrono::seconds(3);
constexpr auto kLoadSettles = std::chrono::seconds(2);

double secs_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return fmt::format("{} {} {}", one, five, fifteen);
}

struct Figures {
    bool ok = false;
    double start_secs = 0;  // to the first picture
    double fps = 0;         // kept over the measured time
};

Figures measure_pipeline(int seconds, std::uint32_t fps) {
    auto processes = std::shared_ptr<platform::ProcessTable>(platform::make_proc_process_table());
    CaptureDevices devices{platform::make_x11_screen_source(), platform::make_pulse_audio_source(processes), processes,
                           [](const EncoderSettings& s) { return open_encoder(s); }};
    Config config;
    config.fps = fps;
    config.buffer_secs = 30;
    config.capture_microphone = false;
    config.capture_desktop_audio = true;
    auto packets = [](const Pipeline& p) { return p.buffer->packet_count(); };
    const auto t0 = Clock::now();
    auto pipeline = start_pipeline(config, devices);
    if (!pipeline) {
        fmt::print("brivet did not start: {:#}\n", pipeline.error());
        return {};
    }
    const double started = secs_since(t0);
    while (packets(**pipeline) == 0 && secs_since(t0) < 120) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Figures f;
    f.start_secs = secs_since(t0);
    if (packets(**pipeline) == 0) {
        fmt::print("brivet kept no picture in 120 s\n");
        return {};
    }
    std::this_thread::sleep_for(kWarmUp);
    const auto m0 = Clock::now();
    const auto p0 = packets(**pipeline);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = secs_since(m0);
    f.fps = static_cast<double>(packets(**pipeline) - p0) / wall;
    f.ok = true;
    fmt::print(
        "brivet: encoder {}, pipeline built in {:.2f} s, first picture buffered after {:.2f} s, "
        "{:.1f} of {} frames per second kept\n",
        (*pipeline)->encoder_label, started, f.start_secs, f.fps, fps);
    return f;
}

Figures measure_x11grab(int seconds, std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
    auto tmp = TempDir::create("busy-bench");
    if (!tmp) return {};
    Command cmd = command_for("ffmpeg");
    cmd.args = bench::x11grab_args(width, height, fps, 23,
                                   {"-t", std::to_string(seconds), "-flush_packets", "1", "-f", "h264", "pipe:1"});
    const auto t0 = Clock::now();
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::pipe, Stdio::pipe});
    if (!child) {
        fmt::print("ffmpeg x11grab did not start: {:#}\n", child.error());
        return {};
    }
    // Read both outputs to their ends, noting when the first picture came.
    std::string video, err;
    std::optional<double> first;
    UniqueFd out = child->take_stdout(), errs = child->take_stderr();
    char buf[65536];
    while (out || errs) {
        pollfd fds[2] = {{out.get(), POLLIN, 0}, {errs.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            UniqueFd& fd = i == 0 ? out : errs;
            const ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || errno != EINTR) fd.reset();
                continue;
            }
            if (i == 0 && !first) first = secs_since(t0);
            (i == 0 ? video : err).append(buf, static_cast<size_t>(n));
        }
    }
    auto status = child->wait();
    const double wall = secs_since(t0);
    if (!status || !status->success() || !first) {
        fmt::print("ffmpeg x11grab failed: {}\n", err);
        return {};
    }
    const auto file = tmp->path() / "grab.h264";
    std::ofstream(file, std::ios::binary).write(video.data(), static_cast<std::streamsize>(video.size()));
    const double packets = bench::count_video_packets(file);
    Figures f{true, *first, packets / seconds};
    fmt::print(
        "ffmpeg -f x11grab: first picture after {:.2f} s, {:.1f} of {} frames per second kept "
        "({:.0f} frames for {} s, {:.1f} s in all)\n",
        f.start_secs, f.fps, fps, packets, seconds, wall);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto fps = static_cast<std::uint32_t>(argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 240) : 30);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "busy_bench needs an X display (run it under scripts/with-desktop)\n");
        return 1;
    }
    const auto [w, h] = bench::display_size();
    const unsigned cpus = brivet::testing::usable_cpus();
    fmt::print("display {}x{}, {} fps, {} s measured (ours after a {} s warm-up), {} usable CPUs, load average {}\n", w,
               h, fps, seconds, kWarmUp.count(), cpus, load_average());
    bench::ScreenPainter painter;
    Figures ours, grab;
    {
        // Long enough for both measurements with their starts on a slow machine.
        BusyLoops hog(4 * cpus, std::chrono::seconds(4 * seconds + 300));
        std::this_thread::sleep_for(kLoadSettles);
        fmt::print("{} busy loops running, load average {}\n", hog.size(), load_average());
        ours = measure_pipeline(seconds, fps);
        grab = measure_x11grab(seconds, w, h, fps);
        fmt::print("busy loops stopped, load average {}\n", load_average());
    }
    if (!ours.ok || !grab.ok) return 1;
    fmt::print(
        "{}x{}@{} under {} busy loops: brivet starts in {:.2f} s and keeps {:.1f} fps, x11grab starts in {:.2f} s and "
        "keeps {:.1f} fps; start-up ratio brivet/x11grab {:.2f}, frame-rate ratio brivet/x11grab {:.2f}\n",
        w, h, fps, 4 * cpus, ours.start_secs, ours.fps, grab.start_secs, grab.fps,
        ours.start_secs / std::max(grab.start_secs, 1e-9), ours.fps / std::max(grab.fps, 1e-9));
    return 0;
}
