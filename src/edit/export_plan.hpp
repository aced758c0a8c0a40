// The ffmpeg command line of an export: the copy decision, the filter graph
// that cuts, silences, balances and mixes, the rate arithmetic for a target
// size, and the argument list. Pure functions of the request.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "edit/export_request.hpp"

namespace brivet::edit {

// The H.264 encoder of a re-encoding export.
enum class ExportVideoEncoder {
    nvenc,  // h264_nvenc
    x264,   // libx264 at the same quantiser or bitrate, where NVENC cannot open
};

// Copy the video unchanged: exactly one segment that starts below 0.05 s or
// within 0.05 s of a key frame.
bool stream_copy_possible(const ExportRequest& req, const std::vector<double>& keyframes);

// Video bitrate in kbit/s for the request's target size with n active tracks:
// the budget over the kept duration less 192 kbit/s per track (at least one)
// and 64 for the container, never below 300.
double target_video_kbps(const ExportRequest& req, size_t active_tracks);

// The filter graph ("" when there is nothing to filter).
std::string export_filter_graph(const ExportRequest& req, bool copy_mode);

// How many audio streams the export writes (one for a mix-down).
std::size_t export_audio_stream_count(const ExportRequest& req);

// The complete ffmpeg arguments. `source` and `work_path` are absolute.
std::vector<std::string> export_arguments(const ExportRequest& req, bool copy_mode, ExportVideoEncoder encoder,
                                          const std::filesystem::path& source, const std::filesystem::path& work_path);

}  // namespace brivet::edit
