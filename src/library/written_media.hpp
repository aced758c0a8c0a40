// Checking a file that ffmpeg has just written, before it takes its real
// name. ffmpeg can exit with success although its output is broken (a full
// disk while it writes an MP4's index, for one), so its exit status alone
// never makes a file count as written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

// What ffprobe reads from a media file.
struct MediaFacts {
    std::size_t video_streams = 0;
    std::size_t audio_streams = 0;
    double duration_secs = 0;        // of the whole file; 0 when unknown
    double video_duration_secs = 0;  // of the first video stream; 0 when unknown
};

// What a written file must hold.
struct MediaExpectation {
    std::size_t video_streams = 1;
    std::size_t audio_streams = 0;
    // Whether it must have a positive duration (a clip must; a still image
    // has none).
    bool timed = true;
};

// Reads the file's streams and durations (the path must be absolute).
// Fails with ffprobe's own words when it cannot read the file.
Result<MediaFacts> probe_media_facts(const fs::path& file);

// Reads ffprobe's JSON answer.
Result<MediaFacts> parse_media_facts(std::string_view json_text);

// Whether the written file is readable and holds what was expected. When it
// is not, the error names the cause: "no space left on device" when ffmpeg
// said so in `tool_errors` or the file system has no room left, else what is
// wrong with the file. The file itself is left for the caller to remove.
Result<MediaFacts> verify_written_media(const fs::path& file, const MediaExpectation& expected,
                                        std::string_view tool_errors = {});

}  // namespace brivet
