/*
 * Works out each part of a share copy's encode from plain numbers and text: a file name that
 * carries the size limit, a video bitrate from the limit and the duration, the scale and
 * frame-rate filters and encoder arguments chosen by that bitrate, and the reading of ffmpeg
 * progress lines into a capped percent. The functions hold no state and can be called in any
 * order. The bitrate from share_video_kbps is the value that share_filters and share_encoder_args
 * take.
 */
#include "compress/share_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/file_names.hpp"
#include "edit/tool_text.hpp"

namespace brivet::compress {

std::string share_copy_name(const std::filesystem::path& source, double target_mb) {
    // A path with no file name gets the stem "clip", and so does a stem that comes out empty after
    // conversion.
    std::string stem = source.has_filename() ? utf8_lossy_by_sequence(source.stem().string()) : std::string("clip");
    if (stem.empty()) stem = "clip";
    // Truncation toward zero; below 1 (and anything not a number) gives 0.
    unsigned long long whole = (target_mb >= 1 && std::isfinite(target_mb))
                                   ? static_cast<unsigned long long>(std::min(target_mb, 1.8e19))
                                   : 0ULL;
    const std::string ending = fmt::format(" [{}MB].mp4", whole);
    // The copy's side record, "." + name + ".source.json", must fit a file
    // name as well.
    constexpr std::size_t kRecordExtra = std::string_view(".").size() + std::string_view(".source.json").size();
    // The stem is cut so that it, the ending and the 13 extra bytes of the record name fit
    // together in kMaxFileNameBytes. For example, a limit of 7.9 gives the ending " [7MB].mp4".
    return std::string(utf8_prefix_within(stem, kMaxFileNameBytes - kRecordExtra - ending.size())) + ending;
}

double share_video_kbps(double target_mb, double duration_secs) {
    // Example: 10 MB over 60 s gives 80000 × 0.94 / 60 − 128 ≈ 1253.3 − 128 = 1125.3 kbit/s. A
    // duration of 0 counts as 1 s, so nothing is divided by zero.
    double v = target_mb * 8 * 1000 * 0.94 / std::max(duration_secs, 1.0) - 128;
    // A budget too small for the clip still encodes at 150. For example, 1 MB over 600 s works out
    // to about −115.5.
    return std::max(v, 150.0);
}

std::vector<std::string> share_filters(double v) {
    // The thresholds are checked from low to high. For example, 1125 kbit/s gets 854 pixels wide
    // at 30 fps, and the "-2" height keeps the aspect ratio with an even number of lines.
    if (v < 1200) return {"scale=854:-2", "fps=30"};
    if (v < 2600) return {"scale=1280:-2", "fps=30"};
    if (v < 6000) return {"scale=1600:-2"};
    return {};
}

ShareEncoder share_encoder_args(const std::string& name, double v) {
    // The peak rate equals the target, and the buffer holds twice the target.
    const std::string b = edit::kbps(v), b2 = edit::kbps(2 * v);
    if (name == "h264_nvenc") return {name, {"-preset", "p4", "-rc", "vbr", "-b:v", b, "-maxrate", b, "-bufsize", b2}};
    if (name == "h264_amf") {
        return {name, {"-usage", "transcoding", "-rc", "vbr_peak", "-b:v", b, "-maxrate", b, "-bufsize", b2}};
    }
    // Every name other than the two above, h264_qsv and libx264 included, gets the "-preset
    // veryfast" arguments.
    return {name, {"-preset", "veryfast", "-b:v", b, "-maxrate", b, "-bufsize", b2}};
}

std::optional<double> progress_out_time_us(std::string_view line) {
    constexpr std::string_view key = "out_time_us=";
    if (!line.starts_with(key)) return std::nullopt;
    std::string_view value = line.substr(key.size());
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && space(value.front())) value.remove_prefix(1);
    while (!value.empty() && space(value.back())) value.remove_suffix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // Blanks around the value are trimmed first. The rest must parse as a number in full, so text
    // such as "N/A" or trailing characters give no value.
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return v;
}

double progress_percent(double us, double duration_secs) {
    // Example: 30,000,000 µs of a 60 s clip gives 50. A duration of 0 is held at 0.001 s.
    double p = us / 1'000'000.0 / std::max(duration_secs, 0.001) * 100.0;
    // A NaN fails the comparison, and so does a negative result; both report 0.
    if (!(p >= 0)) return 0;
    // The cap keeps a running encode from ever reporting 100.
    return std::min(p, 99.0);
}

std::string shortest_decimal(double v) {
    // Shortest round-trip digits in plain notation, never an exponent.
    char buf[400];
    // Fixed format with no precision gives the shortest digits that read back to the same value.
    // If the buffer is too small, the fmt form is used instead.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc{}) return fmt::format("{}", v);
    return std::string(buf, end);
}

}  // namespace brivet::compress
