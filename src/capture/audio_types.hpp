// What an audio track is and where its sound goes. Every track delivers the
// same format: 32-bit float samples, 2 channels interleaved, 48000 Hz, each
// packet stamped with the media time of its first frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brivet {

inline constexpr uint32_t kAudioSampleRate = 48000;
inline constexpr uint32_t kAudioChannels = 2;

// The kind of sound a track captures (a stable numeric code).
using TrackKind = uint32_t;
namespace track_kind {
inline constexpr TrackKind process_tree = 0;          // a process and its descendants
inline constexpr TrackKind process_exclude_tree = 1;  // a process without its descendants
inline constexpr TrackKind desktop = 2;               // everything the default output plays
inline constexpr TrackKind microphone = 3;            // the default input
}  // namespace track_kind

// One track to start.
struct TrackSpec {
    std::string name;  // the label: stream title, status entry, thread name
    TrackKind kind = track_kind::desktop;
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
