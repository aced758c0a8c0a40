#include "encode/fallback/encoder_candidates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "base/process.hpp"
#include "video/video_frame.hpp"

namespace brivet {

namespace {

constexpr std::array<EncoderCandidate, 4> kCandidates = {{
    {"h264_amf", "AMD"},
    {"h264_qsv", "Intel QuickSync"},
    {"h264_nvenc", "NVIDIA"},
    {"libx264", "CPU"},
}};

constexpr int kTrialFrames = 3;
constexpr auto kTrialTimeLimit = std::chrono::seconds(10);

}  // namespace

std::span<const EncoderCandidate> encoder_candidates() { return kCandidates; }

std::vector<std::string> parse_encoder_list(std::string_view text) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        std::vector<std::string_view> words;
        size_t i = 0;
        auto is_space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; };
        while (i < line.size() && words.size() < 2) {
            while (i < line.size() && is_space(line[i])) ++i;
            size_t start = i;
            while (i < line.size() && !is_space(line[i])) ++i;
            if (i > start) words.push_back(line.substr(start, i - start));
        }
        if (words.size() >= 2) names.emplace_back(words[1]);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return names;
}

std::vector<std::string> candidate_extra_args(const EncoderCandidate& c, uint32_t qp) {
    const std::string q = std::to_string(qp);
    if (c.name == "h264_amf") return {"-usage", "lowlatency", "-rc", "cqp", "-qp_i", q, "-qp_p", q};
    if (c.name == "h264_qsv") return {"-global_quality", q, "-look_ahead", "0"};
    if (c.name == "h264_nvenc") return {"-preset", "p1", "-rc", "constqp", "-qp", q};
    return {"-preset", "veryfast", "-tune", "zerolatency", "-crf", q, "-pix_fmt", "yuv420p"};
}

Command encoder_command() {
    Command cmd = hidden_command("ffmpeg");
    // ffmpeg's raw-video reader allocates a fresh buffer for every picture;
    // above glibc's default mapping threshold each one is mapped and unmapped
    // again, and the fresh pages fault in on every frame. A threshold above
    // any picture size keeps them in the heap; the same figure as the trim
    // threshold keeps the heap from handing a freed picture's pages back to
    // the system (and faulting them in again for the next picture).
    cmd.env_set.emplace_back("MALLOC_MMAP_THRESHOLD_", std::to_string(kEncoderHeapThreshold));
    cmd.env_set.emplace_back("MALLOC_TRIM_THRESHOLD_", std::to_string(kEncoderHeapThreshold));
    return cmd;
}

std::vector<std::string> stream_output_args() { return {"-bsf:v", "dump_extra=freq=keyframe", "-f", "h264", "pipe:1"}; }

std::vector<std::string> encoding_args(const EncoderCandidate& c, const EncoderSettings& s,
                                       const std::vector<std::string>& output) {
    const uint32_t gop = std::max<uint32_t>(s.fps, 1) * std::max<uint32_t>(s.keyframe_interval_secs, 1);
    std::vector<std::string> args = {"-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-s",
                                     fmt::format("{}x{}", s.width, s.height),
                                     "-r",
                                     std::to_string(s.fps),
                                     "-i",
                                     "pipe:0",
                                     "-c:v",
                                     std::string(c.name),
                                     "-g",
                                     std::to_string(gop),
                                     "-bf",
                                     "0"};
    auto extra = candidate_extra_args(c, s.qp);
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), output.begin(), output.end());
    return args;
}

namespace {

Result<void> run_trial(const EncoderCandidate& c, const EncoderSettings& s) {
    Command cmd = encoder_command();
    cmd.args = encoding_args(c, s, {"-f", "null", "-"});
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::pipe, Stdio::null, Stdio::pipe});
    if (!child) return fail(std::move(child.error()).context("could not start ffmpeg"));

    // A hanging encoder must not hold up the start: kill it after the limit.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool timed_out = false;
    const pid_t pid = child->pid();
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, kTrialTimeLimit, [&] { return done; })) {
            timed_out = true;
            ::kill(pid, SIGKILL);
        }
    });

    const VideoFrame black = VideoFrame::black(s.width, s.height);
    const std::string_view bytes(reinterpret_cast<const char*>(black.bytes.data()), black.bytes.size());
    for (int i = 0; i < kTrialFrames; ++i) {
        if (!child->write_stdin(bytes)) break;  // the exit status tells why
    }
    child->close_stdin();
    auto out = child->collect();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();

    if (!out) return fail(std::move(out.error()).context("trial encode failed"));
    if (timed_out) return fail("trial encode did not finish in time");
    if (!out->status.success()) {
        std::string err = out->err;
        while (!err.empty() && std::isspace(static_cast<unsigned char>(err.back()))) err.pop_back();
        return failf("trial encode failed ({}): {}", out->status.describe(), err);
    }
    return {};
}

}  // namespace

Result<void> trial_encode(const EncoderCandidate& c, const EncoderSettings& s) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, uint32_t, uint32_t>, Result<void>> cache;
    const auto key = std::make_tuple(std::string(c.name), s.width, s.height);
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    auto result = run_trial(c, s);
    std::lock_guard lock(mutex);
    cache.emplace(key, result);
    return result;
}

}  // namespace brivet
