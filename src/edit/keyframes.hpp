// Key-frame times of a clip's first video stream, from ffprobe.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace brivet::edit {

// Times found in ffprobe's csv output, in output order: each line trimmed,
// trailing commas removed, lines that are not numbers skipped.
std::vector<double> parse_keyframe_lines(std::string_view text);

// Lists the key frames with ffprobe (reading key frames only). A file that
// ffprobe cannot read, or one without video, gives an empty list; only a
// failure to start ffprobe is an error.
Result<std::vector<double>> probe_keyframes(const std::filesystem::path& clip);

}  // namespace brivet::edit
