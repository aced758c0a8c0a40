// save_bench [SECONDS]: fills a replay buffer with SECONDS (default 120) of
// 1920x1080 60 fps H.264 (ffmpeg's moving test pattern through libx264 with
// the recorder's arguments, its GOPs repeated) and two tone tracks, which
// also go through the encoders that keep the sound as AAC while recording.
// Then it saves the buffer twice the way the hotkey does: with the sound
// kept as AAC, and from the raw sound alone (every stream encoded at save
// time, as a script of ffmpeg over the raw buffer would), and prints each
// time from the request to the finished clip and their ratio, what keeping
// the sound encoded costs while recording, and the process's resident
// memory against the buffered bytes.
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/log.hpp"
#include "base/media_ticks.hpp"
#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "cpu_time.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "encode/fallback/nal_units.hpp"
#include "save/kept_sound.hpp"
#include "save/save_replay.hpp"

using namespace brivet;
using brivet::bench::cpu_seconds;
using brivet::bench::live_children_usage;
using brivet::bench::secs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kFps = 60;

std::vector<Packet> encoded_gops(uint32_t frames) {
    // The recorder's own libx264 arguments, fed from a moving test pattern
    // instead of raw frames on a pipe.
    const auto candidates = encoder_candidates();
    const auto x264 = std::find_if(candidates.begin(), candidates.end(),
                                   [](const EncoderCandidate& c) { return c.name == "libx264"; });
    if (x264 == candidates.end()) return {};
    std::vector<std::string> args =
        encoding_args(*x264, EncoderSettings{1920, 1080, kFps, 18, 2}, stream_output_args());
    const auto raw = std::find(args.begin(), args.end(), "rawvideo");
    const auto pipe_in = std::find(args.begin(), args.end(), "pipe:0");
    if (raw == args.end() || raw == args.begin() || pipe_in == args.end()) return {};
    const auto at = args.erase(raw - 1, pipe_in + 1);
    args.insert(at, {"-f", "lavfi", "-i", fmt::format("testsrc2=size=1920x1080:rate={}", kFps), "-frames:v",
                     std::to_string(frames)});
    Command c = command_for("ffmpeg");
    c.args = std::move(args);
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

struct SaveFigures {
    double seconds = 0;
    double cpu_self = 0;
    double cpu_children = 0;
    double megabytes = 0;
};

std::optional<SaveFigures> timed_save(const ReplaySource& recorder) {
    NoForegroundInfo none;
    const double self0 = cpu_seconds(RUSAGE_SELF);
    const double child0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    auto saved = write_replay_clip(recorder, none);
    const double took = secs(Clock::now() - t0);
    if (!saved) {
        fmt::print("save failed: {:#}\n", saved.error());
        return std::nullopt;
    }
    return SaveFigures{took, cpu_seconds(RUSAGE_SELF) - self0, cpu_seconds(RUSAGE_CHILDREN) - child0,
                       static_cast<double>(std::filesystem::file_size(saved->path)) / 1e6};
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

    ReplaySource recorder;
    recorder.clip_dir = dir->path();
    recorder.clip_name_template = "bench";
    recorder.encoder = "ffmpeg (CPU)";
    recorder.encoder_on_cpu = true;
    recorder.fps = kFps;
    recorder.buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(seconds, kFps));
    recorder.rings =
        make_audio_rings({{"Desktop", AudioTarget::desktop, 0}, {"Mic", AudioTarget::microphone, 0}}, seconds);
    recorder.tracks = {{"Desktop", 0}, {"Mic", 1}};
    recorder.sound = std::make_shared<EncodedSound>(2, seconds);
    if (auto r = recorder.sound->start(sound_streams(recorder.tracks)); !r) {
        fmt::print("the sound encoders did not start: {:#}\n", r.error());
        return 1;
    }
    const int64_t start = 1'000'000'000;
    const uint64_t frames = uint64_t{seconds} * kFps;
    for (uint64_t i = 0; i < frames; ++i) {
        Packet p = gops[i % gops.size()];
        p.pts = start + static_cast<int64_t>(i * kMediaTicksPerSecond / kFps);
        recorder.buffer->push(std::move(p));
    }
    // The sound arrives in 10 ms chunks as from the sound server.
    uint64_t chunks = 0;
    auto play_chunk = [&] {
        std::vector<float> chunk(480 * 2);
        for (size_t t = 0; t < 2; ++t) {
            for (size_t i = 0; i < 480; ++i) {
                const double x = static_cast<double>(chunks * 480 + i) / 48000.0;
                chunk[2 * i] = chunk[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * M_PI * (t ? 660 : 440) * x));
            }
            const auto pos = static_cast<uint64_t>(start + static_cast<int64_t>(chunks) * 100'000);
            recorder.rings->on_packet(t, chunk, pos);
            recorder.sound->on_packet(t, chunk, pos);
        }
        ++chunks;
    };
    while (chunks < uint64_t{seconds} * 100) {
        play_chunk();
        // The encoders get the sound a few seconds at a time and catch up in
        // between, as they keep up with a real recording.
        if (chunks % 300 == 0 && !recorder.sound->wait_caught_up(std::chrono::seconds(30))) {
            fmt::print("the sound encoders fell behind\n");
            return 1;
        }
    }
    (void)recorder.sound->wait_caught_up(std::chrono::seconds(30));
    // The encoders still run, so their time is read from /proc.
    const double encoders_cpu = live_children_usage().cpu;
    const auto stats = recorder.buffer->stats();
    const double rss_filled = resident_mb();

    // While a save runs the sound goes on arriving in real time, as it does
    // after a key press (the save waits for the sound of its last picture).
    std::atomic<bool> saving{true};
    std::thread sound_server([&] {
        auto next = Clock::now();
        while (saving.load()) {
            play_chunk();
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    auto kept = timed_save(recorder);
    ReplaySource raw = recorder;
    raw.sound = nullptr;
    auto encoded_now = timed_save(raw);
    saving.store(false);
    sound_server.join();
    if (!kept || !encoded_now) return 1;
    fmt::print(
        "save of {:.1f} s 1920x1080@60 with two tracks and the mix ({:.0f} MB of picture), from the request "
        "to the finished clip: {:.2f} s with the sound kept as AAC (CPU {:.1f} s ours, {:.1f} s ffmpeg), "
        "{:.2f} s encoding the raw sound (CPU {:.1f} s ours, {:.1f} s ffmpeg): ratio {:.2f}; clip {:.0f} MB\n",
        stats.seconds, stats.megabytes, kept->seconds, kept->cpu_self, kept->cpu_children, encoded_now->seconds,
        encoded_now->cpu_self, encoded_now->cpu_children, kept->seconds / encoded_now->seconds, kept->megabytes);
    fmt::print(
        "keeping 3 streams as AAC while recording cost the encoders {:.1f} s of CPU for {} s of sound "
        "({:.1f} % of one core)\n",
        encoders_cpu, seconds, 100.0 * encoders_cpu / seconds);
    fmt::print(
        "resident memory {:.0f} MB with {:.0f} MB of picture and {:.0f} MB of sound buffered ({:.0f} MB "
        "before filling): {:.2f} MB resident per buffered MB\n",
        rss_filled, stats.megabytes, 2 * seconds * 48000 * 2 * 4 / 1e6, rss_before,
        (rss_filled - rss_before) / (stats.megabytes + 2 * seconds * 48000 * 2 * 4 / 1e6));
    return 0;
}
