// Paths handed to ffmpeg and ffprobe. A relative path could read as an
// option ("-i") or a protocol ("concat:", "http:"), so every input is made
// absolute and must be an existing regular file, and every output absolute.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace brivet::edit {

namespace fs = std::filesystem;

// The absolute form of an existing regular file; fails with "{} is not a
// file" otherwise.
Result<fs::path> media_input(const fs::path& path);

// The absolute form of a path (lexically normalised, nothing resolved).
fs::path absolute_path(const fs::path& path);

}  // namespace brivet::edit
