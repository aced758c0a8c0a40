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

// "[{i}:a]" for each input index of the mix encoder.
std::string mix_input_labels(const std::vector<size_t>& inputs);

// The largest frame count over the tracks; none for no tracks.
std::optional<uint64_t> longest_track_frames(const std::vector<AudioTrack>& tracks);

// Positions that go into the mix: the first "Desktop" with every "Mic" when
// there is a "Desktop", otherwise all of them.
std::vector<size_t> mix_set(const std::vector<std::string>& written_names);

// 0.98 / peak of the summed samples when the peak is above 0.98, else 1.
float mix_gain(const std::vector<const std::vector<float>*>& members);

// One AAC stream of the clip, encoded on its own (the streams of a clip are
// encoded at the same time): a track's WAV as it is, or the mix set's WAVs
// through the mix filter.
struct AudioStreamPlan {
    std::string name;              // title and handler name
    std::vector<fs::path> inputs;  // WAV files
    std::string filter;            // the mix filter, or empty for one input as it is
    std::vector<size_t> tracks;    // the k of each input
};

// The clip's audio streams in order: with two written tracks or more the
// "Mix" first, then every written track.
std::vector<AudioStreamPlan> audio_stream_plans(const std::vector<WrittenTrack>& tracks, float gain);

// ffmpeg arguments that encode one planned stream to AAC at 192 kb/s into an
// MP4 file `out` (which keeps the encoder's priming for the copy).
std::vector<std::string> aac_encode_args(const AudioStreamPlan& plan, const fs::path& out);

struct EncodedAudio {
    fs::path path;
    std::string name;
    // Set for ADTS packets cut from the sound encoded while recording: the
    // frames (at 48000 Hz) their first packets decode to before the clip's
    // start. Unset for an MP4 file of a stream encoded for this clip.
    std::optional<int64_t> skip_frames = std::nullopt;
};

struct MuxArgsInput {
    fs::path video;                   // the transport stream
    std::vector<EncodedAudio> audio;  // in stream order
    fs::path output;
};

// The final mux: the picture and every encoded audio stream copied as they
// are, titled, the first audio stream the default when there are several.
std::vector<std::string> mux_args(const MuxArgsInput& in);

}  // namespace brivet
