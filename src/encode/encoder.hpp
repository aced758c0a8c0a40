// The H.264 encoder the pacer feeds: one picture in, at most one access unit
// out per call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "buffer/packet.hpp"
#include "video/video_frame.hpp"

namespace brivet {

// What an encoder is opened with (the output size is even).
struct EncoderSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 60;
    uint32_t qp = 23;
    uint32_t keyframe_interval_secs = 2;
};

class Encoder {
public:
    virtual ~Encoder() = default;
    // Encodes one picture of the output size stamped `pts`. Returns the next
    // finished access unit, nothing when none is ready yet, or an error after
    // which the encoder is unusable.
    virtual Result<std::optional<Packet>> encode_frame(const VideoFrame& frame, int64_t pts) = 0;
    // The status label: "NVENC", or "ffmpeg ({})" with the fallback's label.
    virtual std::string label() const = 0;
    // Whether the pictures are encoded on the CPU rather than by a GPU's
    // encoder, which tells what a stuttering clip is short of.
    virtual bool runs_on_cpu() const = 0;
};

inline std::string encoder_label(const Encoder& e) { return e.label(); }

}  // namespace brivet
