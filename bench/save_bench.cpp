// save_bench [SECONDS]: fills a replay buffer with SECONDS (default 120) of
// 1920x1080 60 fps H.264 (ffmpeg's moving test pattern through libx264 with
// the recorder's arguments, its GOPs repeated) and two tone tracks, then
// saves it the way the hotkey does and prints the time from the request to
// the finished clip, and the process's resident memory against the buffered
// bytes.
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "cpu_time.hpp"
#include "encode/fallback/nal_units.hpp"
#include "save/save_replay.hpp"

using namespace brivet;
using brivet::bench::cpu_seconds;
using brivet::bench::secs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kFps = 60;

std::vector<Packet> encoded_gops(uint32_t frames) {
    Command c = hidden_command("ffmpeg");
    c.args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=60",
              "-frames:v", std::to_string(frames), "-c:v", "libx264", "-g", "120", "-bf", "0", "-preset", "veryfast",
              "-tune", "zerolatency", "-crf", "18", "-pix_fmt", "yuv420p", "-bsf:v", "dump_extra=freq=keyframe",
              "-f", "h264", "pipe:1"};
    auto r = run_process(c);
    std::vector<Packet> out;
    if (!r || !r->status.success()) return out;
    AccessUnitSplitter s;
    auto emit = [&](Bytes b, bool key) {
        out.push_back(Packet{std::move(b), 0, key});
        return true;
    };
    s.feed({reinterpret_cast<const uint8_t*>(r->out.data()), r->out.size()}, emit);
    const Bytes sei = {0, 0, 0, 1, 0x06, 0x05};
    s.feed(sei, emit);
    return out;
}

double resident_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seconds = 120;
    if (argc > 1) std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seconds);
    log::install();
    auto dir = TempDir::create("save-bench-");
    if (!dir) {
        fmt::print("no temporary folder: {:#}\n", dir.error());
        return 1;
    }
    const double rss_before = resident_mb();
    const auto gops = encoded_gops(240);
    if (gops.empty()) {
        fmt::print("ffmpeg could not make the picture\n");
        return 1;
    }

    Recorder recorder;
    recorder.clip_dir = dir->path();
    recorder.clip_name_template = "bench";
    recorder.encoder = "ffmpeg (CPU)";
    recorder.fps = kFps;
    recorder.buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(seconds, kFps));
    recorder.rings = make_audio_rings({{"Desktop", 2, 0}, {"Mic", 3, 0}}, seconds);
    recorder.tracks = {{"Desktop", 0}, {"Mic", 1}};
    const int64_t start = 1'000'000'000;
    const uint64_t frames = uint64_t{seconds} * kFps;
    for (uint64_t i = 0; i < frames; ++i) {
        Packet p = gops[i % gops.size()];
        p.pts = start + static_cast<int64_t>(i * 10'000'000 / kFps);
        push_packet(recorder.buffer->buffer, std::move(p));
    }
    std::vector<float> chunk(480 * 2);
    for (uint64_t n = 0; n < uint64_t{seconds} * 100 + 1; ++n) {
        for (size_t t = 0; t < 2; ++t) {
            for (size_t i = 0; i < 480; ++i) {
                const double x = static_cast<double>(n * 480 + i) / 48000.0;
                chunk[2 * i] = chunk[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * M_PI * (t ? 660 : 440) * x));
            }
            recorder.rings->on_packet(t, chunk, static_cast<uint64_t>(start + static_cast<int64_t>(n) * 100'000));
        }
    }
    const auto stats = buffer_stats(*recorder.buffer);
    const double rss_filled = resident_mb();

    NoForegroundInfo none;
    const double self0 = cpu_seconds(RUSAGE_SELF);
    const double child0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    auto saved = write_replay_clip(recorder, none);
    const double took = secs(Clock::now() - t0);
    if (!saved) {
        fmt::print("save failed: {:#}\n", saved.error());
        return 1;
    }
    fmt::print("save of {:.1f} s 1920x1080@60 with two tracks and the mix ({:.0f} MB of picture): {:.2f} s from the "
               "request to the finished clip; CPU {:.1f} s ours, {:.1f} s ffmpeg; clip {:.0f} MB\n",
               stats.seconds, stats.megabytes, took, cpu_seconds(RUSAGE_SELF) - self0,
               cpu_seconds(RUSAGE_CHILDREN) - child0,
               static_cast<double>(std::filesystem::file_size(saved->path)) / 1e6);
    fmt::print("resident memory {:.0f} MB with {:.0f} MB of picture and {:.0f} MB of sound buffered ({:.0f} MB "
               "before filling): {:.2f} MB resident per buffered MB\n",
               rss_filled, stats.megabytes, 2 * seconds * 48000 * 2 * 4 / 1e6, rss_before,
               (rss_filled - rss_before) / (stats.megabytes + 2 * seconds * 48000 * 2 * 4 / 1e6));
    return 0;
}
