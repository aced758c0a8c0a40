// A sound source that needs no sound server: every stream plays a steady
// sine tone (its frequency chosen by the target, or given) in 10 ms packets
// that become ready as real time passes, stamped on the media clock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/audio_source.hpp"

namespace brivet::platform {

class SyntheticAudioSource : public AudioSource {
public:
    // Tone per target in Hz; targets not listed play 440 Hz.
    explicit SyntheticAudioSource(std::map<AudioTarget, double> tones = {{AudioTarget::desktop, 440.0},
                                                                         {AudioTarget::microphone, 660.0}})
        : tones_(std::move(tones)) {}

    Result<std::unique_ptr<AudioStream>> open(AudioTarget target, std::uint32_t pid) override;

private:
    std::map<AudioTarget, double> tones_;
};

}  // namespace brivet::platform
