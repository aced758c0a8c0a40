/*
 * Checks a file ffmpeg wrote. ffprobe is run with JSON output limited to the format duration and
 * each stream's type and duration. The answer is parsed into MediaFacts and compared with a
 * MediaExpectation. When the check fails, out_of_space decides whether the error names a full disk
 * or the fault found in the file.
 */
#include "library/written_media.hpp"

#include <sys/statvfs.h>

#include <cmath>
#include <cstdlib>

#include "base/json.hpp"
#include "base/process.hpp"
#include "base/utf8_lossy.hpp"
#include "library/probe.hpp"

namespace brivet {
namespace {

double seconds_of(const Json& object) {
    auto it = object.find("duration");
    // ffprobe gives the duration as a string. A missing or non-string value gives 0.
    if (it == object.end() || !it->is_string()) return 0;
    const std::string& text = it->get_ref<const std::string&>();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // When end equals the start, no number was read. Infinite, NaN and negative values also count
    // as unknown (0). Text after a leading number is ignored: "12.5" gives 12.5.
    if (end == text.c_str() || !std::isfinite(v) || v < 0) return 0;
    return v;
}

// The last line ffprobe wrote, without the file name it starts with.
std::string last_complaint(std::string_view errors, const fs::path& file) {
    // Trailing line ends and spaces are stripped first, so the line taken next is the last one
    // with text.
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r' || errors.back() == ' ')) {
        errors.remove_suffix(1);
    }
    if (auto nl = errors.rfind('\n'); nl != std::string_view::npos) errors.remove_prefix(nl + 1);
    const std::string prefix = file.string() + ": ";
    // For example, "/clips/a.mp4: Invalid data found" becomes "Invalid data found".
    if (errors.starts_with(prefix)) errors.remove_prefix(prefix.size());
    return std::string(errors);
}

// ffmpeg's own report of a full disk, or a file system without a free block.
bool out_of_space(const fs::path& file, std::string_view tool_errors) {
    if (tool_errors.find("No space left on device") != std::string_view::npos) return true;
    struct statvfs st {};
    // f_bavail counts the free blocks available to unprivileged users in the parent folder's file
    // system. A statvfs failure counts as not full.
    return ::statvfs(file.parent_path().c_str(), &st) == 0 && st.f_bavail == 0;
}

std::string describe(const MediaFacts& facts) {
    return fmt::format("{} video and {} audio streams", facts.video_streams, facts.audio_streams);
}

}  // namespace

Result<MediaFacts> parse_media_facts(std::string_view json_text) {
    auto parsed = parse_json_strict(json_text);
    if (!parsed) return fail(std::move(parsed.error()));
    MediaFacts facts;
    // A top-level value that is not an object yields zero counts rather than an error, so
    // verification reports a stream mismatch.
    if (!parsed->is_object()) return facts;
    if (auto format = parsed->find("format"); format != parsed->end() && format->is_object()) {
        facts.duration_secs = seconds_of(*format);
    }
    auto streams = parsed->find("streams");
    if (streams == parsed->end() || !streams->is_array()) return facts;
    for (const auto& s : *streams) {
        if (!s.is_object()) continue;
        auto type = s.find("codec_type");
        if (type == s.end() || !type->is_string()) continue;
        if (*type == "video") {
            // The post-increment sees 0 only for the first video stream, so only that stream sets
            // video_duration_secs.
            if (facts.video_streams++ == 0) facts.video_duration_secs = seconds_of(s);
        } else if (*type == "audio") {
            ++facts.audio_streams;
        }
    }
    return facts;
}

Result<MediaFacts> probe_media_facts(const fs::path& file) {
    Command cmd = command_for("ffprobe");
    cmd.args = {"-v",  "error", "-show_entries", "format=duration:stream=codec_type,duration",
                "-of", "json",  file.string()};
    auto out = run_process(cmd);
    if (!out) return fail(spawn_cause(out.error()).context("failed to run ffprobe"));
    if (!out->status.success()) {
        const std::string said = last_complaint(utf8_lossy(out->err), file);
        // When ffprobe wrote nothing to stderr, a generic message stands in for its words.
        return fail(said.empty() ? std::string("ffprobe could not read it") : said);
    }
    return parse_media_facts(out->out);
}

Result<MediaFacts> verify_written_media(const fs::path& file, const MediaExpectation& expected,
                                        std::string_view tool_errors) {
    auto facts = probe_media_facts(file);
    std::optional<std::string> fault;
    if (!facts) {
        fault = facts.error().chained();
    } else if (facts->video_streams != expected.video_streams || facts->audio_streams != expected.audio_streams) {
        fault = fmt::format("it holds {} where {} were expected", describe(*facts),
                            describe({expected.video_streams, expected.audio_streams, 0, 0}));
    } else if (expected.timed && !(facts->duration_secs > 0)) {
        fault = "it has no duration";
    }
    if (!fault) return facts;
    // Free space is checked only after a fault, so a full disk never fails a file that verified.
    if (out_of_space(file, tool_errors))
        return fail(Error("no space left on device", ErrorKind::no_space).context("the written file is incomplete"));
    return fail(Error(*fault).context("the written file is unreadable"));
}

}  // namespace brivet
