// Writing a clip's metadata file and thumbnail into the data folder beside
// it: probe with ffprobe, store the facts, grab one frame with ffmpeg.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Probes the clip, writes ".dulo/<stem>.json" (with the window title and the
// game label when they are not blank) and then ".dulo/<stem>.jpg", 480 pixels
// wide, from a quarter into the clip. Blocks until ffmpeg has exited.
Result<void> write_clip_meta(const fs::path& clip, const std::optional<std::string>& title,
                             const std::optional<std::string>& game);

// The same without title and game.
Result<void> write_clip_meta_plain(const fs::path& clip);

// Grabs one frame, a quarter into the clip's video stream, 480 pixels wide,
// into `thumbnail` (absolute paths); fails when ffmpeg wrote no picture.
Result<void> write_thumbnail(const fs::path& clip, const fs::path& thumbnail, double clip_duration_secs);

// The ffmpeg argument list of the thumbnail grab.
std::vector<std::string> thumbnail_arguments(double duration_secs, const fs::path& clip, const fs::path& thumbnail);

// A label is kept when it is not blank after trimming Unicode white space;
// the kept value is the untrimmed text.
std::optional<std::string> kept_label(const std::optional<std::string>& label);

}  // namespace brivet
