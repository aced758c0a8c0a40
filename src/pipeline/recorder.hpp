// The recorder's start-up facts and handles, as the rest of the program sees
// them: what a save and the status need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "buffer/audio_rings.hpp"
#include "buffer/replay_buffer.hpp"
#include "pipeline/encode_failure.hpp"

namespace brivet {

struct Recorder {
    // Tracks that started, in spec order, each with the index of its ring.
    std::vector<StartedTrack> tracks;
    // The clip folder as it was at start-up (new clips go there until restart).
    std::filesystem::path clip_dir;
    std::string clip_name_template;
    // The encoder's status label ("NVENC", "ffmpeg (CPU)", ...).
    std::string encoder;
    std::shared_ptr<SharedReplayBuffer> buffer;
    std::shared_ptr<AudioRings> rings;
    uint32_t fps = 60;
    // Set by the pacer when encoding stops for good.
    std::shared_ptr<EncodeFailure> encode_failure = std::make_shared<EncodeFailure>();
};

}  // namespace brivet
