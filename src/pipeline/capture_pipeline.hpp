// The capture pipeline: the primary monitor encoded at a constant frame rate
// into the replay buffer, and every audio track filling its ring. Built once
// by the recorder thread and kept for the life of the process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aac/encoded_sound.hpp"
#include "base/error.hpp"
#include "buffer/audio_rings.hpp"
#include "buffer/encode_failure.hpp"
#include "buffer/replay_buffer.hpp"
#include "capture/audio/audio_track.hpp"
#include "config/config.hpp"
#include "encode/encoder.hpp"
#include "pipeline/frame_slot.hpp"
#include "pipeline/pacer.hpp"
#include "pipeline/recorder.hpp"
#include "platform/audio_source.hpp"
#include "platform/process_table.hpp"
#include "platform/screen_source.hpp"

namespace brivet {

// The platform services the pipeline records from.
struct CaptureDevices {
    std::shared_ptr<platform::ScreenSource> screen;
    std::shared_ptr<platform::AudioSource> audio;
    std::shared_ptr<platform::ProcessTable> processes;
    // Opens the H.264 encoder (the real choice of encoder unless replaced).
    std::function<Result<std::unique_ptr<Encoder>>(const EncoderSettings&)> open_encoder;
};

class Pipeline {
public:
    Pipeline() = default;
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    // Stops the pacer and joins it, then the screen capture and the tracks.
    ~Pipeline();

    Config settings;
    std::vector<StartedTrack> tracks;
    std::vector<CaptureHandle> captures;
    std::string encoder_label;
    bool encoder_on_cpu = false;
    std::shared_ptr<SharedReplayBuffer> buffer;
    std::shared_ptr<AudioRings> rings;
    std::shared_ptr<EncodedSound> sound;  // null when the encoders could not start
    std::shared_ptr<FrameSlot> frame_slot;
    std::unique_ptr<platform::ScreenCapture> screen_capture;
    std::shared_ptr<std::atomic<bool>> pacer_stop = std::make_shared<std::atomic<bool>>(false);
    std::thread pacer;
    std::shared_ptr<PacerCounts> pacer_counts = std::make_shared<PacerCounts>();
    std::shared_ptr<EncodeFailure> encode_failure = std::make_shared<EncodeFailure>();
};

// The output size: the configured size where set, else the monitor's, each
// rounded down to even.
platform::ScreenSize output_size(const Config& config, platform::ScreenSize monitor);

// The track specs: the configured applications that run (in list order),
// then Desktop and Mic when enabled.
Result<std::vector<TrackSpec>> track_specs(const Config& config, platform::ProcessTable& processes);

Result<std::unique_ptr<Pipeline>> start_pipeline(Config config, const CaptureDevices& devices);

// What the rest of the program sees of the pipeline.
Recorder recorder_handle(const Pipeline& pipeline);

}  // namespace brivet
