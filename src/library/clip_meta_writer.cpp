#include "library/clip_meta_writer.hpp"

#include <cmath>

#include "base/file_names.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/unicode_text.hpp"
#include "library/clip_layout.hpp"
#include "library/clip_meta.hpp"
#include "library/probe.hpp"
#include "library/written_media.hpp"

namespace brivet {

std::optional<std::string> kept_label(const std::optional<std::string>& label) {
    if (!label || !is_valid_utf8(*label) || trim_unicode_space(*label).empty()) return std::nullopt;
    return label;
}

std::vector<std::string> thumbnail_arguments(double duration_secs, const fs::path& clip, const fs::path& thumbnail) {
    double at = duration_secs * 0.25;
    if (!(at > 0)) at = 0;  // also for a NaN duration
    // "-update 1" makes the image writer take the output name literally: a
    // clip named "x%d.mp4" must not write its thumbnail to "x1.jpg" (another
    // clip's name) instead of "x%d.jpg".
    // The image is written under a temporary name, so its format is named.
    return {"-y",           "-loglevel",   "error",     "-ss",  fmt::format("{:.3f}", at),
            "-i",           clip.string(), "-frames:v", "1",    "-vf",
            "scale=480:-2", "-q:v",        "4",         "-c:v", "mjpeg",
            "-f",           "image2",      "-update",   "1",    thumbnail.string()};
}

Result<void> write_thumbnail(const fs::path& clip, const fs::path& thumbnail, double clip_duration_secs) {
    // The picture may end before the sound: the frame is taken from inside
    // the video stream, or ffmpeg seeks past it and writes nothing.
    auto facts = probe_media_facts(clip);
    const double video_secs = facts && facts->video_duration_secs > 0 ? facts->video_duration_secs : clip_duration_secs;
    const fs::path unfinished =
        thumbnail.parent_path() / fitted_file_name(thumbnail.filename().native(), ".tmp-" + random_name_suffix());
    Command cmd = command_for("ffmpeg");
    auto args = thumbnail_arguments(video_secs, clip, unfinished);
    cmd.arg_list(args.begin(), args.end());
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::inherit, Stdio::inherit});
    if (!child) return fail(spawn_cause(child.error()).context("failed to run ffmpeg for thumbnail"));
    auto status = child->wait();
    std::error_code ec;
    if (!status || !status->success()) {
        fs::remove(unfinished, ec);
        return fail("ffmpeg thumbnail failed");
    }
    // ffmpeg's success alone does not mean it wrote a picture.
    if (auto written = verify_written_media(unfinished, {.video_streams = 1, .audio_streams = 0, .timed = false});
        !written) {
        fs::remove(unfinished, ec);
        return fail(std::move(written.error()).context("ffmpeg wrote no thumbnail"));
    }
    fs::rename(unfinished, thumbnail, ec);
    if (ec) {
        fs::remove(unfinished, ec);
        return fail(Error::os(ec.value()).context(fmt::format("could not write {}", thumbnail.string())));
    }
    return {};
}

Result<void> write_clip_meta(const fs::path& clip, const std::optional<std::string>& title,
                             const std::optional<std::string>& game) {
    auto paths = clip_meta_paths(clip);
    if (!paths) return fail("clip path has no parent");
    std::error_code ec;
    // A folder that cannot be made shows up as the write's own failure.
    fs::create_directories(paths->thumbnail.parent_path(), ec);

    auto probed = probe_clip(clip);
    if (!probed) return fail(std::move(probed.error()));
    ClipMeta meta = std::move(*probed);
    meta.foreground_title = kept_label(title);
    meta.game = kept_label(game);

    if (auto w = write_file_atomic(paths->metadata, serialize_clip_meta(meta)); !w) {
        const Error& e = w.error();
        return fail(e.os_code() != 0 ? Error::os(e.os_code()) : e);
    }

    // probe_clip has checked that the clip is an existing regular file.
    fs::path input = fs::absolute(clip, ec);
    return write_thumbnail(input, fs::absolute(paths->thumbnail, ec), meta.duration_secs);
}

Result<void> write_clip_meta_plain(const fs::path& clip) { return write_clip_meta(clip, std::nullopt, std::nullopt); }

}  // namespace brivet
