// The H.264 encoders ffmpeg may offer, in order of preference, and the
// command lines that run them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/process.hpp"
#include "encode/encoder.hpp"

namespace brivet {

struct EncoderCandidate {
    std::string_view name;   // ffmpeg's encoder name
    std::string_view label;  // shown in the status
    bool software = false;   // the CPU encoder, the last resort
};

// h264_amf, h264_qsv, h264_nvenc, libx264.
std::span<const EncoderCandidate> encoder_candidates();

// The encoder names of `ffmpeg -hide_banner -encoders`: the second word of
// every line that has at least two.
std::vector<std::string> parse_encoder_list(std::string_view text);

// The arguments after the common ones for a candidate at a quality.
std::vector<std::string> candidate_extra_args(const EncoderCandidate& c, uint32_t qp);

// glibc's mapping and trim thresholds in the encoder process (64 MiB).
inline constexpr size_t kEncoderHeapThreshold = size_t{64} << 20;

// The ffmpeg command every encode runs, with the environment it needs; the
// arguments are left to the caller.
Command encoder_command();

// Raw I420 frames (yuv420p) on stdin, the candidate's encoder, with the common
// arguments; `output` are the final arguments (format and destination).
std::vector<std::string> encoding_args(const EncoderCandidate& c, const EncoderSettings& s,
                                       const std::vector<std::string>& output);

// The encoder's output: Annex-B H.264 with parameter sets at every key frame.
std::vector<std::string> stream_output_args();

}  // namespace brivet
