// Asking ffprobe for a clip's duration, picture size, frame rate and audio
// track names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "library/clip_meta.hpp"

namespace brivet {

namespace fs = std::filesystem;

// The ffprobe argument list for a clip (the path last, as given).
std::vector<std::string> probe_arguments(const fs::path& clip);

// Reads ffprobe's JSON output into a ClipMeta (title and game absent).
// Non-finite durations and rates are stored as 0.
Result<ClipMeta> parse_probe_output(std::string_view json_text);

// Runs ffprobe on the clip and reads its answer. The path is made absolute
// first and must name an existing regular file, so it can never be read as
// an option or a protocol.
Result<ClipMeta> probe_clip(const fs::path& clip);

// The form in which clip paths are handed to ffmpeg and ffprobe: absolute,
// and an existing regular file; otherwise "{} is not a clip file".
Result<fs::path> media_input_path(const fs::path& clip);

// The operating system's error behind a failed start of a child process
// (the error itself when it carries none).
Error spawn_cause(const Error& e);

}  // namespace brivet
