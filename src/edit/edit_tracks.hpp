// Edit preparation: every audio track of a clip (the recorder's "Mix" stream
// aside) written as a 16-bit WAV file that the editor page plays and draws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet::edit {

struct EditAudioTrack {
    std::uint64_t index = 0;  // position among the clip's audio streams
    std::string name;
    std::filesystem::path path;  // the WAV file
};

OrderedJson edit_audio_track_json(const EditAudioTrack& t);

// The clip's audio track names in stream order (the clip probe's `tracks`).
using TrackNameProbe = std::function<Result<std::vector<std::string>>(const std::filesystem::path&)>;

// The edit folder of a clip: "<private temp>/dulo-edit/<clip stem>".
Result<std::filesystem::path> edit_folder_for(const std::filesystem::path& clip);

// Writes "track{i}.wav" for every audio stream i not named exactly "Mix",
// with one ffmpeg run, and lists them.
Result<std::vector<EditAudioTrack>> extract_edit_tracks(const std::filesystem::path& clip,
                                                        const TrackNameProbe& probe_tracks);

}  // namespace brivet::edit
