// What a save reads from the running recorder: the buffered picture and
// sound, where clips go and how they are named, and whether encoding stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aac/encoded_sound.hpp"
#include "buffer/audio_rings.hpp"
#include "buffer/encode_failure.hpp"
#include "buffer/replay_buffer.hpp"

namespace brivet {

struct ReplaySource {
    // Tracks that started, in spec order, each with the index of its ring.
    std::vector<StartedTrack> tracks;
    // The clip folder as it was at start-up (new clips go there until restart).
    std::filesystem::path clip_dir;
    std::string clip_name_template;
    // The encoder's status label ("NVENC", "ffmpeg (CPU)", ...).
    std::string encoder;
    // Whether it encodes on the CPU (not on a GPU).
    bool encoder_on_cpu = false;
    std::shared_ptr<SharedReplayBuffer> buffer;
    std::shared_ptr<AudioRings> rings;
    // The same sound encoded while recording; null when it is not kept.
    std::shared_ptr<EncodedSound> sound;
    uint32_t fps = 60;
    // Set by the pacer when encoding stops for good.
    std::shared_ptr<EncodeFailure> encode_failure = std::make_shared<EncodeFailure>();
};

}  // namespace brivet
