// Saving everything buffered as one clip: snapshot the replay buffer, decide
// the clip's window and frame rate, cut the audio to it, name the clip after
// the game in front, mux it and have the library index it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "save/foreground_info.hpp"
#include "save/replay_source.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Writes a clip's metadata and thumbnail (the library's writer by default).
using ClipIndexer = std::function<Result<void>(const fs::path& clip, const std::optional<std::string>& title,
                                               const std::optional<std::string>& game)>;

// A clip that was written, with what its metadata is made from.
struct SavedClip {
    fs::path path;
    std::optional<std::string> title;  // the foreground title
    std::optional<std::string> label;  // the game label
};

// Writes the clip into the recorder's clip folder, without its metadata and
// thumbnail. Saves of one process are serialised.
Result<SavedClip> write_replay_clip(const ReplaySource& recorder, ForegroundInfo& foreground);

// Has `index_clip` write the clip's metadata and thumbnail; a failure is only
// logged.
void index_saved_clip(const SavedClip& clip, const ClipIndexer& index_clip);
// The same with the library's writer.
void index_saved_clip(const SavedClip& clip);

// Writes the clip, then indexes it; returns its path.
Result<fs::path> save_replay(const ReplaySource& recorder, ForegroundInfo& foreground, const ClipIndexer& index_clip);
// The same, indexing with the library's writer.
Result<fs::path> save_replay(const ReplaySource& recorder, ForegroundInfo& foreground);

}  // namespace brivet
