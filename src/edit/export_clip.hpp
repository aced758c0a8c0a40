// Exporting an edited clip: one ffmpeg run writes the kept segments with
// their tracks to a temporary file beside the result, which is then renamed
// to a free name (or, with the replace option, takes the source's place while
// the source goes to the trash).
#pragma once

#include <filesystem>
#include <functional>

#include "base/error.hpp"
#include "edit/export_plan.hpp"
#include "edit/export_request.hpp"

namespace brivet::edit {

// What an export needs from the rest of the program.
struct ExportServices {
    std::filesystem::path clip_dir;  // the live clip folder
    std::function<Result<void>(const std::filesystem::path&)> move_clip_to_trash;
    std::function<Result<void>(const std::filesystem::path&)> write_clip_meta_plain;
    std::function<void()> invalidate_storage_stats;
    // The encoder of a re-encoding export; by default h264_nvenc when it
    // opens, else libx264. Asked only once the request has passed its
    // checks and only when the video is re-encoded.
    std::function<ExportVideoEncoder()> video_encoder;
};

// h264_nvenc when a trial encode opens it, else libx264.
ExportVideoEncoder export_video_encoder();

// Whether the export would copy the video stream (probes the key frames; a
// failed probe counts as none).
bool can_stream_copy(const ExportRequest& req);

// The path itself when nothing exists there, else "{stem} ({n}).{ext}" for
// the first free n from 2 to 999; fails with "no free file name for {}" when
// every one is taken.
Result<std::filesystem::path> unique_export_path(const std::filesystem::path& path);

// Runs ffmpeg for the request into work_path (absolute) and answers it once
// the written file is checked readable. `video_encoder` is asked only when
// the video is re-encoded.
Result<std::filesystem::path> export_clip_file(const ExportRequest& req, const std::filesystem::path& work_path,
                                               const std::function<ExportVideoEncoder()>& video_encoder);

// The whole export; answers the absolute path of the written clip.
Result<std::filesystem::path> export_clip(const ExportRequest& req, const ExportServices& services);

}  // namespace brivet::edit
