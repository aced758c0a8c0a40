// Writing a clip file: the buffered H.264 picture (as a transport stream that
// shows every picture at its time in the clip window, see clip_window.hpp)
// and every audio stream go to the temporary folder "dulo-{pid}", then ffmpeg
// muxes them into the MP4 with stream copy. An audio stream is the AAC encoded while recording when the
// recorder holds it, else it is encoded now from the track's float WAV.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "aac/aac_packet_ring.hpp"
#include "base/error.hpp"
#include "buffer/audio_rings.hpp"
#include "buffer/packet.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct MuxJob {
    std::vector<PacketRef> packets;  // oldest first
    std::vector<AudioTrack> tracks;  // track order; may be empty
    fs::path output;
    std::optional<Bytes> stream_headers;
    uint32_t frame_rate = 60;  // the recording's rate: how long the last picture shows
    // The already encoded sound of a set of tracks (indices into `tracks`)
    // for the clip's window, when the recorder has it; null or none means
    // the stream is encoded from the raw sound.
    std::function<std::optional<AacCut>(const std::vector<size_t>& tracks)> encoded_sound = nullptr;
};

// Blocks until ffmpeg has ended. On success the temporary folder is removed
// and the output path is returned; on failure what was written stays.
Result<fs::path> mux_clip(MuxJob job);

}  // namespace brivet
