// recorder_bench [SECONDS]: records the synthetic screen at 1280x720 and
// 1920x1080, 60 fps, through the real encoder for SECONDS each (default 20),
// and prints frames encoded per second, the CPU of this process and of
// ffmpeg, frames dropped, replay-buffer bytes per minute and the latency of
// saving the whole buffer; then the same encode by a plain ffmpeg process fed
// as fast as it reads, for comparison.
#include <fmt/format.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/log.hpp"
#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "bin/brivet-synthclip/synthetic_recorder.hpp"
#include "cpu_time.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "platform/fake/synthetic_screen.hpp"
#include "save/save_replay.hpp"

using namespace brivet;
using brivet::bench::cpu_seconds;
using brivet::bench::secs;
using Clock = std::chrono::steady_clock;

namespace {

void bench_recorder(uint32_t w, uint32_t h, uint32_t seconds, const std::filesystem::path& out_dir) {
    SyntheticRecorderOptions o;
    o.encoder = EncoderSettings{w, h, 60, 23, 2};
    // Keeps ten seconds more than the run records, so nothing recorded is dropped before the save;
    // a 20 s run gets a 30 s buffer.
    o.buffer_secs = seconds + 10;  // keep everything recorded
    o.clip_dir = out_dir;
    o.clip_name_template = fmt::format("bench {}x{}", w, h);

    // The encoder's probe and trial run inside start(); measure after it.
    auto rec = SyntheticRecorder::start(o);
    if (!rec) {
        fmt::print("{}x{}: could not start: {:#}\n", w, h, rec.error());
        return;
    }
    // The CPU baselines come after start(), so the probe and trial are left out of every figure
    // below.
    const double self0 = cpu_seconds(RUSAGE_SELF);
    const double child0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    const auto s0 = (*rec)->stats();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto s1 = (*rec)->stats();
    const double wall = secs(Clock::now() - t0);
    // This process's CPU is read before stop(), so the work of stopping is not charged to the
    // measured interval.
    const double self1 = cpu_seconds(RUSAGE_SELF);
    (*rec)->stop();  // closes ffmpeg's input and reaps it
    // getrusage counts a child only once it has been waited for, so ffmpeg's CPU is read only
    // after stop() has reaped it; read earlier, it would leave out this run's ffmpeg.
    const double child1 = cpu_seconds(RUSAGE_CHILDREN);

    const auto stats = (*rec)->recorder().buffer->stats();
    NoForegroundInfo none;
    const auto save0 = Clock::now();
    // The last argument is a callable that returns success whatever it is passed; save_secs times
    // the whole save_replay call.
    auto clip = save_replay((*rec)->recorder(), none, [](auto&&...) -> Result<void> { return {}; });
    const double save_secs = secs(Clock::now() - save0);

    // Only packets added while sleeping count: 1190 packets over a 19.9 s wall gives 59.8 frames
    // per second.
    const double encoded = static_cast<double>(s1.packets - s0.packets);
    fmt::print("recorder {}x{} @60 ({} s, encoder {})\n", w, h, seconds, (*rec)->recorder().encoder);
    fmt::print("  frames encoded per second   {:.1f}\n", encoded / wall);
    fmt::print("  frames dropped (late ticks) {}\n", s1.missed_ticks - s0.missed_ticks);
    fmt::print("  CPU of this process         {:.0f}% of one core\n", (self1 - self0) / wall * 100);
    fmt::print("  CPU of ffmpeg               {:.0f}% of one core\n", (child1 - child0) / wall * 100);
    // Scales the buffered size to a minute: 30 MB held for 30 s prints 60.0 MB per minute.
    fmt::print("  replay buffer               {:.1f} MB per minute\n", stats.megabytes / stats.seconds * 60);
    if (clip) {
        fmt::print("  save of the whole buffer    {:.2f} s for {:.1f} s ({:.1f} MB) buffered\n", save_secs,
                   stats.seconds, stats.megabytes);
    } else {
        fmt::print("  save failed: {:#}\n", clip.error());
    }
}

// Encodes with the same settings into a null output, writing frames as fast as ffmpeg reads them,
// and times spawn to exit.
void bench_plain_ffmpeg(uint32_t w, uint32_t h, uint32_t seconds) {
    const EncoderSettings s{w, h, 60, 23, 2};
    const auto& x264 = encoder_candidates()[3];
    Command cmd = command_for("ffmpeg");
    cmd.args = encoding_args(x264, s, {"-f", "null", "-"});
    // Counts the frames to write: 20 seconds at 60 fps is 1200 frames.
    const uint64_t frames = uint64_t{seconds} * 60;
    // Eight BGRA-sized pictures, w*h*4 bytes each (3,686,400 at 1280x720), drawn once and cycled
    // so the stream moves without drawing per frame.
    std::vector<std::vector<uint8_t>> pictures(8, std::vector<uint8_t>(size_t{w} * h * 4));
    for (size_t i = 0; i < pictures.size(); ++i) platform::draw_test_pattern(pictures[i].data(), w, h, i);

    const double child0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::pipe, Stdio::null, Stdio::null});
    if (!child) {
        fmt::print("plain ffmpeg: {:#}\n", child.error());
        return;
    }
    // Asks for a 1 MiB (1 << 20) buffer on ffmpeg's input pipe.
    grow_pipe(child->stdin_fd(), 1 << 20);
    for (uint64_t n = 0; n < frames; ++n) {
        const auto& p = pictures[n % pictures.size()];
        if (!child->write_stdin({reinterpret_cast<const char*>(p.data()), p.size()})) break;
    }
    // Closing stdin ends ffmpeg's input, and wait() reaps it, so the RUSAGE_CHILDREN reading after
    // it includes this encode.
    child->close_stdin();
    (void)child->wait();
    const double wall = secs(Clock::now() - t0);
    const double child1 = cpu_seconds(RUSAGE_CHILDREN);
    fmt::print("plain ffmpeg {}x{} libx264 (same arguments, fed unpaced, {} frames)\n", w, h, frames);
    fmt::print("  frames encoded per second   {:.1f}\n", static_cast<double>(frames) / wall);
    fmt::print("  CPU of ffmpeg               {:.0f}% of one core\n", (child1 - child0) / wall * 100);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seconds = 20;
    // from_chars leaves seconds at 20 when the argument is not a number.
    if (argc > 1) std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seconds);
    log::install();
    auto dir = TempDir::create("bench-");
    if (!dir) {
        fmt::print("no temporary folder: {:#}\n", dir.error());
        return 1;
    }
    // Each size runs the recorder and then plain ffmpeg, one after the other, both using the same
    // temporary folder.
    for (auto [w, h] : {std::pair{1280u, 720u}, std::pair{1920u, 1080u}}) {
        bench_recorder(w, h, seconds, dir->path());
        bench_plain_ffmpeg(w, h, seconds);
    }
    return 0;
}
