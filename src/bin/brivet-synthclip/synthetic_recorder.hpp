// A recorder run on the synthetic screen and sound sources: the real encoder,
// replay buffer, audio rings, sound kept as AAC and saving path, driven by a constant-rate
// encode loop and one pump thread per track. For the synthetic clip tool and
// the benchmarks; the program itself records through its capture pipeline.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "encode/encoder.hpp"
#include "pipeline/frame_slot.hpp"
#include "pipeline/recorder.hpp"
#include "platform/screen_source.hpp"

namespace brivet {

struct SyntheticRecorderOptions {
    EncoderSettings encoder;
    uint32_t buffer_secs = 120;
    std::vector<std::string> tracks = {"Desktop", "Mic"};
    std::string clip_name_template = "Synthetic {date} {time}";
    std::filesystem::path clip_dir;
};

struct EncodeLoopStats {
    uint64_t ticks = 0;         // encodes attempted
    uint64_t packets = 0;       // access units pushed
    uint64_t missed_ticks = 0;  // intervals skipped because an encode ran late
};

class SyntheticRecorder {
public:
    static Result<std::unique_ptr<SyntheticRecorder>> start(const SyntheticRecorderOptions& options);
    // Stops the encode loop, the pumps and the screen source.
    ~SyntheticRecorder();

    const Recorder& recorder() const { return recorder_; }
    EncodeLoopStats stats() const;
    // Stops feeding and encoding (the buffer keeps what it has) and closes
    // the encoder; afterwards only saving works.
    void stop();

private:
    SyntheticRecorder() = default;
    void encode_loop();

    Recorder recorder_;
    std::shared_ptr<SharedEncoder> encoder_;
    std::shared_ptr<FrameSlot> slot_;
    std::unique_ptr<platform::ScreenCapture> capture_;
    std::vector<std::thread> pumps_;
    std::thread pacer_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> ticks_{0}, packets_{0}, missed_{0};
    bool stopped_ = false;
};

}  // namespace brivet
