// H.264 through an external ffmpeg process: raw I420 frames on its standard
// input (fed by the writer thread "encode-write"), an Annex-B stream on its
// standard output, cut into access units by the reader thread "encode-read".
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "base/process.hpp"
#include "base/unique_fd.hpp"
#include "encode/encoder.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "encode/fallback/encoder_trials.hpp"
#include "encode/fallback/picture_writer.hpp"

namespace brivet {

// One message of the reader thread: an access unit, or the end of the stream.
struct EncodedUnit {
    Bytes data;
    bool keyframe = false;
    bool end = false;
};

class FfmpegEncoder : public Encoder {
public:
    FfmpegEncoder(Child child, std::unique_ptr<PictureWriter> input, Receiver<EncodedUnit> output,
                  const EncoderCandidate& candidate, EncoderSettings settings);
    // Closes ffmpeg's input and waits for it to exit.
    ~FfmpegEncoder() override;

    Result<std::optional<Packet>> encode_frame(const VideoFrame& frame, int64_t pts) override;
    std::string label() const override { return "ffmpeg (" + label_ + ")"; }
    // The candidate's label alone ("CPU", "NVIDIA", ...).
    const std::string& fallback_label() const { return label_; }
    bool runs_on_cpu() const override { return software_; }

private:
    Child child_;
    std::unique_ptr<PictureWriter> input_;
    Receiver<EncodedUnit> output_;
    std::deque<int64_t> pts_queue_;
    std::string label_;
    bool software_;
    EncoderSettings settings_;
    bool ended_ = false;
};

// Asks ffmpeg for its encoders and starts the first listed candidate that
// passes a trial encode (the trials run side by side, within `limits`).
Result<std::unique_ptr<FfmpegEncoder>> open_ffmpeg_encoder(const EncoderSettings& settings, TrialLimits limits = {});

// Reads ffmpeg's output until it ends, sending each access unit; sends the
// end marker last. Returns early when the receiver is gone.
void read_encoder_output(UniqueFd pipe, Sender<EncodedUnit> sender);

}  // namespace brivet
