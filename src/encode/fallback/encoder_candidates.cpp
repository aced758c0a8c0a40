#include "encode/fallback/encoder_candidates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/process.hpp"

namespace brivet {

namespace {

constexpr std::array<EncoderCandidate, 4> kCandidates = {{
    {"h264_amf", "AMD"},
    {"h264_qsv", "Intel QuickSync"},
    {"h264_nvenc", "NVIDIA"},
    {"libx264", "CPU", true},
}};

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
    Command cmd = command_for("ffmpeg");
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

}  // namespace brivet
