// Capture of sound as 32-bit float, 2 interleaved channels, 48000 Hz. A
// stream is opened for one target (an application, the desktop or the
// microphone) and read packet by packet by one capture thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.hpp"

namespace brivet::platform {

// What a stream captures (an audio track's kind).
enum class AudioTarget : std::uint32_t {
    process_tree = 0,          // one process and all its descendants
    process_exclude_tree = 1,  // one process without its descendants
    desktop = 2,               // everything the default output plays
    microphone = 3,            // the default input
};

inline constexpr std::uint32_t kAudioSampleRate = 48000;
inline constexpr std::uint32_t kAudioChannels = 2;

// One packet of a stream. `samples` holds frames * 2 floats, or is null when
// the server reported a gap, which the reader treats as silence. The pointer
// stays valid until the next call of next_packet() or the stream's end.
struct AudioPacket {
    const float* samples = nullptr;
    std::uint32_t frames = 0;
    // Media time of the packet's first frame (platform/media_clock.hpp).
    std::int64_t position = 0;
    // Sound was lost before this packet (an overrun).
    bool discontinuity = false;
    // The packet is known to be silent; its samples are not meaningful.
    bool silent = false;
};

// A started capture stream. Used from one thread only; destroying it stops
// the stream and releases everything it holds.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Waits at most `timeout` for captured sound; true when packets may be
    // ready (a spurious true is allowed), false on a time-out.
    virtual bool wait(std::chrono::milliseconds timeout) = 0;
    // The next captured packet, nullopt when none is ready, or an error when
    // fetching failed (the stream remains usable).
    virtual Result<std::optional<AudioPacket>> next_packet() = 0;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Opens and starts a stream for the target; `pid` names the process for
    // the process targets and is ignored for the others. The error carries
    // the reason the stream could not start.
    virtual Result<std::unique_ptr<AudioStream>> open(AudioTarget target, std::uint32_t pid) = 0;
};

}  // namespace brivet::platform
