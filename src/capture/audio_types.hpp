// What an audio track is and where its sound goes. Every track delivers the
// format the platform's sound capture gives (platform/audio_source.hpp):
// 32-bit float samples, 2 channels interleaved, 48000 Hz, each packet stamped
// with the media time of its first frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/audio_source.hpp"

namespace brivet {

using platform::AudioTarget;
using platform::kAudioChannels;
using platform::kAudioSampleRate;

// One track to start.
struct TrackSpec {
    std::string name;  // the label: stream title, status entry, thread name
    AudioTarget kind = AudioTarget::desktop;
    uint32_t pid = 0;  // target process of the process kinds; 0 otherwise
};

// Receives every captured packet. Shared by all capture threads and called
// from them concurrently; the samples view is valid only during the call.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // index: the track-spec index the track was started with.
    // samples: interleaved left/right, twice the packet's frame count.
    // position: media time of the packet's first frame.
    virtual void on_packet(uint64_t index, std::span<const float> samples, uint64_t position) = 0;
};

}  // namespace brivet
