#include "library/clip_meta_writer.hpp"

#include <cmath>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/unicode_text.hpp"
#include "library/clip_layout.hpp"
#include "library/clip_meta.hpp"
#include "library/probe.hpp"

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
    return {"-y",   "-loglevel",    "error", "-ss",  fmt::format("{:.3f}", at), "-i",      clip.string(),
            "-frames:v", "1", "-vf", "scale=480:-2", "-q:v", "4", "-update", "1", thumbnail.string()};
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
    fs::path thumbnail = fs::absolute(paths->thumbnail, ec);
    Command cmd = hidden_command("ffmpeg");
    auto args = thumbnail_arguments(meta.duration_secs, input, thumbnail);
    cmd.arg_list(args.begin(), args.end());
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::inherit, Stdio::inherit});
    if (!child) return fail(spawn_cause(child.error()).context("failed to run ffmpeg for thumbnail"));
    auto status = child->wait();
    if (!status || !status->success()) return fail("ffmpeg thumbnail failed");
    return {};
}

Result<void> write_clip_meta_plain(const fs::path& clip) { return write_clip_meta(clip, std::nullopt, std::nullopt); }

}  // namespace brivet
