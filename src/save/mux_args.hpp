// The ffmpeg command line that muxes a clip: the copied picture (read from a
// transport stream with each picture's own time), one AAC stream per track
// and, with two tracks or more, a mix in front of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "buffer/audio_rings.hpp"

namespace brivet {

namespace fs = std::filesystem;

// A WAV file that was written; its position is its index in the list.
struct WrittenTrack {
    fs::path path;
    std::string name;
    size_t index = 0;  // k: the track's index among all tracks
};

// "-metadata:s:a:{i}", "title={name}", "-metadata:s:a:{i}", "handler_name={name}".
std::vector<std::string> track_metadata_args(uint64_t stream_index, const std::string& name);

// "[{p+1}:a]" for each position (input 0 is the video).
std::string mix_input_labels(const std::vector<size_t>& positions);

// The largest frame count over the tracks; none for no tracks.
std::optional<uint64_t> longest_track_frames(const std::vector<AudioTrack>& tracks);

// Positions that go into the mix: the first "Desktop" with every "Mic" when
// there is a "Desktop", otherwise all of them.
std::vector<size_t> mix_set(const std::vector<std::string>& written_names);

// 0.98 / peak of the summed samples when the peak is above 0.98, else 1.
float mix_gain(const std::vector<const std::vector<float>*>& members);

struct MuxArgsInput {
    fs::path video;
    std::vector<WrittenTrack> tracks;
    fs::path output;
    float gain = 1.0f;
};

std::vector<std::string> mux_args(const MuxArgsInput& in);

}  // namespace brivet
