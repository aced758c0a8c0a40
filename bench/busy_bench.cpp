// Figures for recording while a game keeps the machine busy: with four busy
// loops per loaded processor running (started and stopped here, each bounded
// in time), the capture pipeline's start-up time (from the start through the
// encoder choice to the first buffered picture) and the pictures it keeps,
// next to `ffmpeg -f x11grab` with the same encoder arguments under the same
// load. Both write a constant frame rate and fill it with copies of their last
// picture when they fall behind, so each side's video is decoded and only the
// frames that show a new picture are counted. The X server and the painter
// that moves the screen (60 times a second, or twice the frame rate where
// that is more) run on processors of their own
// (by default those this process may not use, else its last one), so only the
// recorders compete with the loops. Run it under the private desktop, e.g.
//   taskset -c 0-3 scripts/with-desktop build/busy_bench 10 30 [--screen-cpus=4] [--keep-videos=DIR]
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "buffer/stream_headers.hpp"
#include "cpu_sets.hpp"
#include "distinct_pictures.hpp"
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
namespace fs = std::filesystem;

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

// One recorder's run: its encoded video, written to `video`, and which of its
// frames fall in the measured time; the pictures are counted afterwards.
struct Run {
    bool ok = false;
    double start_secs = 0;  // to the first picture
    double measured_secs = 0;
    fs::path video;
    std::size_t first_frame = 0;  // the measured frames: [first_frame, end_frame)
    std::size_t end_frame = 0;
    double skip_secs = 0;       // or: the frames after this time of the video
    double screen_changes = 0;  // painter steps per second over the measured time
};

// Where the pipeline's pictures went over the measured time.
struct Stages {
    std::uint64_t grabbed = 0, converted = 0, new_pictures = 0, repeats = 0, kept = 0;
};

Stages stages_of(const Pipeline& p) {
    return {p.frame_slot->grabbed.load(), p.frame_slot->frames.load(), p.pacer_counts->new_pictures.load(),
            p.pacer_counts->repeats.load(), p.pacer_counts->kept.load()};
}

Stages operator-(const Stages& a, const Stages& b) {
    return {a.grabbed - b.grabbed, a.converted - b.converted, a.new_pictures - b.new_pictures, a.repeats - b.repeats,
            a.kept - b.kept};
}

// The buffered stream as a playable H.264 file: parameter sets first.
bool write_stream(const BufferSnapshot& snap, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    if (snap.stream_headers) {
        out.write(reinterpret_cast<const char*>(snap.stream_headers->data()),
                  static_cast<std::streamsize>(snap.stream_headers->size()));
    }
    for (const auto& packet : snap.packets) {
        out.write(reinterpret_cast<const char*>(packet->data.data()),
                  static_cast<std::streamsize>(packet->data.size()));
    }
    return static_cast<bool>(out.flush());
}

Run measure_pipeline(int seconds, std::uint32_t fps, std::uint32_t qp, const fs::path& video,
                     const bench::ScreenPainter& painter) {
    auto processes = std::shared_ptr<platform::ProcessTable>(platform::make_proc_process_table());
    CaptureDevices devices{platform::make_x11_screen_source(), platform::make_pulse_audio_source(processes), processes,
                           [](const EncoderSettings& s) { return open_encoder(s); }};
    Config config;
    config.fps = fps;
    config.qp = qp;
    // Long enough that nothing from the measured time leaves the buffer.
    config.buffer_secs = static_cast<std::uint32_t>(seconds + 60);
    config.capture_microphone = false;
    config.capture_desktop_audio = true;
    auto packets = [](const Pipeline& p) { return p.buffer->packet_count(); };
    const auto t0 = Clock::now();
    auto pipeline = start_pipeline(config, devices);
    if (!pipeline) {
        fmt::print("brivet did not start: {:#}\n", pipeline.error());
        return {};
    }
    const Pipeline& p = **pipeline;
    const double started = secs_since(t0);
    while (packets(p) == 0 && secs_since(t0) < 120) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Run run;
    run.start_secs = secs_since(t0);
    if (packets(p) == 0) {
        fmt::print("brivet kept no picture in 120 s\n");
        return {};
    }
    std::this_thread::sleep_for(kWarmUp);
    const auto m0 = Clock::now();
    const Stages s0 = stages_of(p);
    const auto painted0 = painter.painted();
    const PacketRef before = p.buffer->snapshot().packets.back();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Stages stages = stages_of(p) - s0;
    const BufferSnapshot snap = p.buffer->snapshot();
    run.measured_secs = secs_since(m0);
    run.screen_changes = static_cast<double>(painter.painted() - painted0) / run.measured_secs;
    // The measured frames follow the last one buffered before the measured time.
    const auto last_before = std::find(snap.packets.begin(), snap.packets.end(), before);
    if (last_before == snap.packets.end() || !write_stream(snap, video)) {
        fmt::print("brivet: the measured frames could not be written out\n");
        return {};
    }
    run.first_frame = static_cast<std::size_t>(last_before - snap.packets.begin()) + 1;
    run.end_frame = snap.packets.size();
    run.video = video;
    run.ok = true;
    const double ticks = fps * run.measured_secs;
    fmt::print(
        "brivet: encoder {}, pipeline built in {:.2f} s, first picture buffered after {:.2f} s\n"
        "brivet, per stage over {:.1f} s ({:.0f} ticks at {} fps): grabbed {}, converted {}, encoded {} "
        "({} new pictures, {} repeats of the one before; {:.0f} ticks missed), kept {} frames\n",
        p.encoder_label, started, run.start_secs, run.measured_secs, ticks, fps, stages.grabbed, stages.converted,
        stages.new_pictures + stages.repeats, stages.new_pictures, stages.repeats,
        std::max(0.0, ticks - static_cast<double>(stages.new_pictures + stages.repeats)), stages.kept);
    return run;
}

// As a user runs it, x11grab writes a constant frame rate and encodes a copy
// of its last grab for every frame it did not grab in time. With
// `passthrough` it encodes each grab once, with its time, and nothing else.
Run measure_x11grab(int seconds, std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t qp,
                    bool passthrough, const fs::path& video, const bench::ScreenPainter& painter) {
    // The same warm-up as ours: its first seconds are recorded and left out.
    const auto recorded = std::chrono::seconds(seconds) + kWarmUp;
    std::vector<std::string> output = {"-t", std::to_string(recorded.count()), "-flush_packets", "1"};
    if (passthrough) {
        output.insert(output.end(), {"-fps_mode", "passthrough", "-f", "matroska", "pipe:1"});
    } else {
        output.insert(output.end(), {"-f", "h264", "pipe:1"});
    }
    Command cmd = command_for("ffmpeg");
    cmd.args = bench::x11grab_args(width, height, fps, qp, output);
    const auto t0 = Clock::now();
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::pipe, Stdio::pipe});
    if (!child) {
        fmt::print("ffmpeg x11grab did not start: {:#}\n", child.error());
        return {};
    }
    // Read both outputs to their ends, noting when the first picture came.
    std::string stream, err;
    std::optional<double> first;
    std::optional<std::uint64_t> painted_at_first;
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
            if (i == 0 && !first) {
                first = secs_since(t0);
                painted_at_first = painter.painted();
            }
            (i == 0 ? stream : err).append(buf, static_cast<size_t>(n));
        }
    }
    auto status = child->wait();
    const double wall = secs_since(t0);
    if (!status || !status->success() || !first) {
        fmt::print("ffmpeg x11grab failed: {}\n", err);
        return {};
    }
    std::ofstream(video, std::ios::binary).write(stream.data(), static_cast<std::streamsize>(stream.size()));
    Run run;
    run.ok = true;
    run.start_secs = *first;
    run.measured_secs = seconds;
    run.video = video;
    if (passthrough) {
        run.end_frame = SIZE_MAX;
        run.skip_secs = std::chrono::duration<double>(kWarmUp).count();
    } else {
        // A constant frame rate: frame i shows the time i / fps of the output.
        run.first_frame = static_cast<std::size_t>(fps * kWarmUp.count());
        run.end_frame = static_cast<std::size_t>(fps * recorded.count());
    }
    run.screen_changes = static_cast<double>(painter.painted() - *painted_at_first) / std::max(wall - *first, 1e-9);
    fmt::print("ffmpeg -f x11grab{}: first picture after {:.2f} s, {:.1f} s in all\n",
               passthrough ? " -fps_mode passthrough" : "", run.start_secs, wall);
    return run;
}

// Decodes a run's video and prints what its measured frames show; answers
// the new pictures per second (negative when the video cannot be read).
double count_pictures(std::string_view who, const Run& run, std::uint32_t fps) {
    auto changes = bench::picture_changes(run.video, run.skip_secs);
    if (!changes) {
        fmt::print("{}: {:#}\n", who, changes.error());
        return -1;
    }
    const std::size_t end = std::min(run.end_frame, changes->size());
    const std::size_t frames = end > run.first_frame ? end - run.first_frame : 0;
    const std::size_t pictures = bench::new_pictures(*changes, run.first_frame, end);
    const double per_sec = static_cast<double>(pictures) / run.measured_secs;
    fmt::print(
        "{}: {} frames in {:.1f} s ({:.1f} of {} per second), of which {} new pictures ({:.1f} per second) and "
        "{} copies of the picture before; the screen changed {:.1f} times a second{}\n",
        who, frames, run.measured_secs, static_cast<double>(frames) / run.measured_secs, fps, pictures, per_sec,
        frames - pictures, run.screen_changes,
        changes->size() < run.end_frame && run.end_frame != SIZE_MAX
            ? fmt::format(" ({} frames decoded of {})", changes->size(), run.end_frame)
            : std::string());
    return per_sec;
}

struct Options {
    int seconds = 10;
    std::uint32_t fps = 30;
    std::optional<bench::Cpus> screen_cpus;
    std::optional<fs::path> keep_videos;  // a folder to copy both videos to
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--screen-cpus=")) {
            auto cpus = bench::parse_cpu_list(arg.substr(arg.find('=') + 1));
            if (!cpus) {
                std::fprintf(stderr, "busy_bench: %s\n", cpus.error().chained().c_str());
                return std::nullopt;
            }
            o.screen_cpus = *cpus;
        } else if (arg.starts_with("--keep-videos=")) {
            o.keep_videos = fs::path(arg.substr(arg.find('=') + 1));
        } else if (positional == 0) {
            o.seconds = std::max(1, std::atoi(argv[i]));
            ++positional;
        } else if (positional == 1) {
            o.fps = static_cast<std::uint32_t>(std::clamp(std::atoi(argv[i]), 1, 240));
            ++positional;
        } else {
            std::fprintf(stderr, "usage: busy_bench [SECONDS] [FPS] [--screen-cpus=LIST] [--keep-videos=DIR]\n");
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) return 2;
    const int seconds = options->seconds;
    const std::uint32_t fps = options->fps;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "busy_bench needs an X display (run it under scripts/with-desktop)\n");
        return 1;
    }
    // The screen's processors, and the loaded ones: all others this process may use.
    const bench::Cpus allowed = bench::allowed_cpus();
    bench::Cpus screen = options->screen_cpus.value_or(bench::without(bench::online_cpus(), allowed));
    if (screen.empty() && allowed.size() > 1) screen = {allowed.back()};
    const bench::Cpus loaded = bench::without(allowed, screen);
    if (screen.empty() || loaded.empty()) {
        std::fprintf(stderr, "busy_bench needs a processor for the screen and one for the load\n");
        return 1;
    }
    // Threads and children started from here on inherit the loaded processors.
    if (auto pinned = bench::pin(0, loaded); !pinned) {
        fmt::print(stderr, "busy_bench: {:#}\n", pinned.error());
        return 1;
    }
    std::optional<bench::PinnedProcess> x_server;
    auto x_pid = bench::x_server_pid();
    if (x_pid) {
        auto pinned = bench::PinnedProcess::pin_all(*x_pid, screen);
        if (pinned)
            x_server = std::move(*pinned);
        else
            fmt::print("the X server stays where it was: {:#}\n", pinned.error());
    } else {
        fmt::print("the X server stays where it was: {:#}\n", x_pid.error());
    }

    const auto [w, h] = bench::display_size();
    const std::uint32_t qp = Config{}.qp;
    // Every grab on time sees a new picture: the screen changes at least
    // twice per frame interval.
    const std::uint32_t paint_rate = std::max<std::uint32_t>(60, 2 * fps);
    fmt::print(
        "display {}x{}, {} fps, qp {}, {} s measured after a {} s warm-up; load on processors {}, the X server{} and "
        "the painter ({} steps a second) on {}; load average {}\n",
        w, h, fps, qp, seconds, kWarmUp.count(), bench::cpu_list_text(loaded), x_server ? "" : " (not moved)",
        paint_rate, bench::cpu_list_text(screen), load_average());
    auto tmp = TempDir::create("busy-bench");
    if (!tmp) {
        fmt::print("busy_bench: {:#}\n", tmp.error());
        return 1;
    }
    bench::ScreenPainter painter(screen, paint_rate);
    Run ours, grab, passthrough;
    const auto loops = static_cast<unsigned>(4 * loaded.size());
    {
        // Long enough for the three measurements with their starts on a slow machine.
        BusyLoops hog(loops, std::chrono::seconds(6 * seconds + 400));
        std::this_thread::sleep_for(kLoadSettles);
        fmt::print("{} busy loops running, load average {}\n", hog.size(), load_average());
        ours = measure_pipeline(seconds, fps, qp, tmp->path() / "brivet.h264", painter);
        grab = measure_x11grab(seconds, w, h, fps, qp, false, tmp->path() / "x11grab.h264", painter);
        passthrough = measure_x11grab(seconds, w, h, fps, qp, true, tmp->path() / "x11grab-passthrough.mkv", painter);
        fmt::print("busy loops stopped, load average {}\n", load_average());
    }
    if (!ours.ok || !grab.ok || !passthrough.ok) return 1;
    const double our_pictures = count_pictures("brivet", ours, fps);
    const double grab_pictures = count_pictures("ffmpeg -f x11grab", grab, fps);
    const double passthrough_pictures = count_pictures("ffmpeg -f x11grab -fps_mode passthrough", passthrough, fps);
    if (options->keep_videos) {
        std::error_code ec;
        fs::create_directories(*options->keep_videos, ec);
        for (const Run* run : {&ours, &grab, &passthrough}) {
            if (!ec) {
                fs::copy_file(run->video, *options->keep_videos / run->video.filename(),
                              fs::copy_options::overwrite_existing, ec);
            }
        }
        fmt::print("the videos {} copied to {}\n", ec ? "could not be" : "were", options->keep_videos->string());
    }
    if (our_pictures < 0 || grab_pictures < 0 || passthrough_pictures < 0) return 1;
    auto ratio = [](double a, double b) { return a / std::max(b, 1e-9); };
    fmt::print(
        "{}x{}@{} under {} busy loops on processors {}: brivet starts in {:.2f} s and keeps {:.1f} new pictures a "
        "second, x11grab starts in {:.2f} s and keeps {:.1f} ({:.1f} with -fps_mode passthrough); start-up ratio "
        "brivet/x11grab {:.2f}, new-picture ratio brivet/x11grab {:.2f} ({:.2f} against passthrough)\n",
        w, h, fps, loops, bench::cpu_list_text(loaded), ours.start_secs, our_pictures, grab.start_secs, grab_pictures,
        passthrough_pictures, ratio(ours.start_secs, grab.start_secs), ratio(our_pictures, grab_pictures),
        ratio(our_pictures, passthrough_pictures));
    return 0;
}
