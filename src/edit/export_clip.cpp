#include "edit/export_clip.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/file_move.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "edit/encoder_trial.hpp"
#include "edit/keyframes.hpp"
#include "edit/media_path.hpp"
#include "edit/tool_text.hpp"
#include "library/clip_layout.hpp"
#include "library/written_media.hpp"

namespace brivet::edit {
namespace {

std::int64_t now_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : ms;
}

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// A fresh, empty ".dulo-export-{ms}.mp4.tmp" in the folder, created
// exclusively so that two exports never share one. Its name is not a clip's,
// so the library, retention and the upload thread leave it alone while
// ffmpeg writes it, and a crash never leaves a broken clip behind.
Result<fs::path> create_work_file(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows up below
    std::int64_t ms = now_ms();
    for (int attempt = 0; attempt < 1000; ++attempt, ++ms) {
        fs::path p = folder / fmt::format(".dulo-export-{}.mp4.tmp", ms);
        auto r = create_file_exclusive(p, "");
        if (r) return p;
        if (r.error().os_code() != EEXIST) return fail(r.error());
    }
    return failf("could not create a temporary export file in {}", folder.string());
}

// Moves the finished work file to a name where nothing stands: false when
// something does. A work file that vanished is a failure.
Result<bool> place_work_file(const fs::path& work, const fs::path& to) {
    auto moved = move_file_no_replace(work, to);
    if (!moved) return fail(std::move(moved.error()));
    switch (*moved) {
        case MoveOutcome::moved:
            return true;
        case MoveOutcome::target_taken:
            return false;
        case MoveOutcome::source_missing:
            break;
    }
    return fail(Error::os(ENOENT).context(fmt::format("the exported file {} is gone", work.string())));
}

Result<void> check_segments(const ExportRequest& req) {
    if (req.segments.empty()) return fail("no segments selected");
    for (const auto& s : req.segments) {
        if (!(s.end > s.start)) return fail("a segment ends before it starts");
    }
    return {};
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

ExportVideoEncoder export_video_encoder() {
    return encoder_opens("h264_nvenc") ? ExportVideoEncoder::nvenc : ExportVideoEncoder::x264;
}

bool can_stream_copy(const ExportRequest& req) {
    auto keyframes = probe_keyframes(req.source);
    return stream_copy_possible(req, keyframes ? *keyframes : std::vector<double>{});
}

Result<fs::path> unique_export_path(const fs::path& path) {
    if (!entry_exists(path)) return path;
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string stem = path.stem().empty() ? std::string("clip") : path.stem().string();
    std::string ext = path.extension().empty() ? std::string("mp4") : path.extension().string().substr(1);
    for (int n = 2; n <= 999; ++n) {
        fs::path candidate = folder / numbered_clip_name(stem, static_cast<unsigned>(n), "." + ext);
        if (!entry_exists(candidate)) return candidate;
    }
    return failf("no free file name for {}", path.string());
}

Result<fs::path> export_clip_file(const ExportRequest& req, const fs::path& work_path,
                                  const std::function<ExportVideoEncoder()>& video_encoder) {
    // The request's checks come before any tool runs.
    if (auto ok = check_segments(req); !ok) return fail(ok.error());
    auto source = media_input(req.source);
    if (!source) return failf("export failed: {}", source.error().outermost());
    const bool copy_mode = can_stream_copy(req);
    // The encoder trial runs only for an export that encodes.
    const ExportVideoEncoder encoder = copy_mode       ? ExportVideoEncoder::x264
                                       : video_encoder ? video_encoder()
                                                       : export_video_encoder();
    std::error_code ec;
    fs::create_directories(work_path.parent_path(), ec);  // ffmpeg reports what goes wrong
    Command cmd = command_for("ffmpeg");
    cmd.args = export_arguments(req, copy_mode, encoder, *source, work_path);
    auto r = run_process(cmd);
    if (!r) return fail(os_cause(r.error(), "failed to run ffmpeg for export"));
    if (!r->status.success()) return failf("export failed: {}", tool_message(r->err));
    const MediaExpectation expected{.video_streams = 1, .audio_streams = export_audio_stream_count(req)};
    if (auto written = verify_written_media(work_path, expected, r->err); !written) {
        return failf("export failed: {}", written.error().chained());
    }
    return work_path;
}

Result<fs::path> export_clip(const ExportRequest& req, const ExportServices& svc) {
    const fs::path clip_dir = absolute_path(svc.clip_dir);
    // A bare name, or any relative path, belongs in the clip folder.
    const fs::path output =
        req.output.is_absolute() ? req.output.lexically_normal() : (clip_dir / req.output).lexically_normal();

    if (!req.replace_original) {
        // The segment checks come before anything is created.
        if (auto ok = check_segments(req); !ok) return fail(ok.error());
        auto target = unique_export_path(output);
        if (!target) return fail(target.error());
        auto work = create_work_file(target->parent_path());
        if (!work) return failf("export failed: {}", work.error().chained());
        auto done = export_clip_file(req, *work, svc.video_encoder);
        if (!done) {
            remove_quietly(*work);
            return fail(done.error());
        }
        // The free name may have been taken while ffmpeg ran: take the next.
        fs::path final_path = *target;
        for (;;) {
            auto moved = place_work_file(*work, final_path);
            if (!moved) {
                remove_quietly(*work);
                return fail(std::move(moved.error()).context(fmt::format("could not write {}", final_path.string())));
            }
            if (*moved) break;
            auto next = unique_export_path(output);
            if (!next) {
                remove_quietly(*work);
                return fail(next.error());
            }
            final_path = *next;
        }
        if (svc.invalidate_storage_stats) svc.invalidate_storage_stats();
        if (svc.write_clip_meta_plain) (void)svc.write_clip_meta_plain(final_path);
        return final_path;
    }

    // Replace: the result takes the output path, which must be free or the
    // source itself; nothing else is ever overwritten.
    const fs::path source = absolute_path(req.source);
    if (auto ok = check_segments(req); !ok) return fail(ok.error());
    if (entry_exists(output) && !same_file(output, source)) return failf("no free file name for {}", output.string());
    auto work = create_work_file(clip_dir);
    if (!work) return failf("export failed: {}", work.error().chained());
    auto done = export_clip_file(req, *work, svc.video_encoder);
    if (!done) {
        remove_quietly(*work);
        return fail(done.error());
    }
    if (auto trashed = svc.move_clip_to_trash(source); !trashed) return fail(trashed.error());
    auto moved = place_work_file(*work, output);
    if (!moved) return failf("could not replace the original: {}", moved.error().chained());
    if (!*moved) return failf("could not replace the original: {} was taken meanwhile", output.string());
    if (svc.invalidate_storage_stats) svc.invalidate_storage_stats();
    if (svc.write_clip_meta_plain) (void)svc.write_clip_meta_plain(output);
    return output;
}

}  // namespace brivet::edit
