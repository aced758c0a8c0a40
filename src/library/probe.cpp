/*
 * Runs ffprobe on a clip and reads its JSON output into ClipMeta. probe_clip resolves the path to
 * an absolute regular file, runs ffprobe with probe_arguments and hands the output to
 * parse_probe_output. Parsing is lenient: missing or mistyped fields keep their defaults, and
 * non-finite numbers become 0. Among several video streams, the last one's size and rate win.
 * Audio streams become track names in stream order.
 */
#include "library/probe.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/json.hpp"
#include "base/process.hpp"

namespace brivet {
namespace {

// A decimal float from the whole text; none when it does not parse.
std::optional<double> parse_float(const std::string& text) {
    // Without this check, empty text would pass the end test below and parse as 0.
    if (text.empty()) return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    // Trailing characters refuse the text: "12.5s" gives none. Overflow yields infinity, which the
    // callers turn into 0 through finite_or_zero.
    if (end != begin + text.size()) return std::nullopt;
    return v;
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

std::uint32_t dimension(const Json& stream, const char* key) {
    auto it = stream.find(key);
    if (it == stream.end()) return 0;
    // A non-negative integer, kept to its low 32 bits.
    if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        return static_cast<std::uint32_t>(it->get<std::int64_t>());
    }
    // Negative numbers, fractions and non-numbers give 0.
    return 0;
}

// "num/den": the rate when den > 0; none otherwise.
std::optional<double> frame_rate(const Json& stream) {
    auto it = stream.find("avg_frame_rate");
    if (it == stream.end() || !it->is_string()) return std::nullopt;
    const std::string& s = it->get_ref<const std::string&>();
    auto slash = s.find('/');
    if (slash == std::string::npos) return std::nullopt;
    // Example: "30000/1001" gives about 29.97, while "0/0" and "25" (no slash) give none. An
    // unparsable numerator counts as 0 and an unparsable denominator as 1.
    double num = parse_float(s.substr(0, slash)).value_or(0.0);
    double den = parse_float(s.substr(slash + 1)).value_or(1.0);
    if (!(den > 0)) return std::nullopt;
    return num / den;
}

std::string track_name(const Json& stream, std::size_t named_so_far) {
    auto tags = stream.find("tags");
    if (tags != stream.end() && tags->is_object()) {
        auto h = tags->find("handler_name");
        if (h != tags->end() && h->is_string()) {
            const std::string& name = h->get_ref<const std::string&>();
            // An empty name or "SoundHandler" is replaced by a numbered one. named_so_far is the
            // count of tracks already listed, so the third audio stream without a name becomes
            // "Track 3".
            if (!name.empty() && name != "SoundHandler") return name;
        }
    }
    return fmt::format("Track {}", named_so_far + 1);
}

}  // namespace

// An OS error is rebuilt from its code alone, dropping any other text; other errors pass
// unchanged.
Error spawn_cause(const Error& e) { return e.os_code() != 0 ? Error::os(e.os_code()) : e; }

std::vector<std::string> probe_arguments(const fs::path& clip) {
    return {"-v",
            "error",
            "-show_entries",
            "format=duration",
            "-show_entries",
            "stream=index,codec_type,width,height,avg_frame_rate",
            "-show_entries",
            "stream_tags=handler_name",
            "-of",
            "json",
            clip.string()};
}

Result<ClipMeta> parse_probe_output(std::string_view json_text) {
    // Only a parse failure fails; a root that is not an object gives an all-default ClipMeta.
    auto parsed = parse_json_strict(json_text);
    if (!parsed) return fail(std::move(parsed.error()));
    const Json& root = *parsed;
    ClipMeta m;
    if (root.is_object()) {
        auto format = root.find("format");
        if (format != root.end() && format->is_object()) {
            auto d = format->find("duration");
            if (d != format->end() && d->is_string()) {
                // The duration is read only when it is a string; text that does not parse, such as
                // "N/A", gives 0.
                m.duration_secs = finite_or_zero(parse_float(d->get<std::string>()).value_or(0.0));
            }
        }
        auto streams = root.find("streams");
        if (streams != root.end() && streams->is_array()) {
            for (const auto& s : *streams) {
                if (!s.is_object()) continue;
                auto type = s.find("codec_type");
                if (type == s.end() || !type->is_string()) continue;
                const std::string& t = type->get_ref<const std::string&>();
                if (t == "video") {
                    // Each video stream overwrites these fields. A stream without a usable rate
                    // keeps the fps of an earlier stream.
                    m.width = dimension(s, "width");
                    m.height = dimension(s, "height");
                    if (auto rate = frame_rate(s)) m.fps = finite_or_zero(*rate);
                } else if (t == "audio") {
                    m.tracks.push_back(track_name(s, m.tracks.size()));
                }
            }
        }
    }
    return m;
}

Result<fs::path> media_input_path(const fs::path& clip) {
    std::error_code ec;
    fs::path abs = fs::absolute(clip, ec);
    // A missing path, a non-regular file or a failing absolute() all give "<path> is not a clip
    // file"; is_regular_file follows links.
    if (ec || !fs::is_regular_file(abs, ec)) return failf("{} is not a clip file", clip.string());
    return abs;
}

Result<ClipMeta> probe_clip(const fs::path& clip) {
    auto input = media_input_path(clip);
    if (!input) return fail(std::move(input.error()));
    Command cmd = command_for("ffprobe");
    auto args = probe_arguments(*input);
    cmd.arg_list(args.begin(), args.end());
    auto out = run_process(cmd);
    if (!out) return fail(spawn_cause(out.error()).context("failed to run ffprobe"));
    // An unsuccessful exit fails with the clip's path in the message, and the output is not
    // parsed.
    if (!out->status.success()) return failf("ffprobe failed on {}", clip.string());
    return parse_probe_output(out->out);
}

}  // namespace brivet
