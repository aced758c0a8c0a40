/*
 * Reads the key-frame times of a clip. probe_keyframes runs ffprobe on key frames only and hands
 * its standard output to parse_keyframe_lines, which keeps the lines that are numbers and skips
 * the rest.
 */
#include "edit/keyframes.hpp"

#include <charconv>
#include <string>

#include "base/process.hpp"
#include "edit/media_path.hpp"
#include "edit/tool_text.hpp"

namespace brivet::edit {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<double> parse_keyframe_lines(std::string_view raw) {
    std::string text = utf8_lossy_by_sequence(raw);
    std::vector<double> out;
    std::string_view rest(text);
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // The last line needs no newline after it; rest is cleared once no newline is left.
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        line = trim(line);
        while (!line.empty() && line.back() == ',') line.remove_suffix(1);
        if (line.empty()) continue;
        double v = 0;
        auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
        // The whole line must parse, so text such as "N/A" is skipped rather than read in part.
        if (ec != std::errc{} || end != line.data() + line.size()) continue;
        out.push_back(v);
    }
    return out;
}

Result<std::vector<double>> probe_keyframes(const std::filesystem::path& clip) {
    // A path that is not a regular file (missing, a folder, a device) has no
    // key frames, as if ffprobe had failed to read it.
    auto input = media_input(clip);
    // A path that fails the file check gives an empty list, not an error.
    if (!input) return std::vector<double>{};
    Command cmd = command_for("ffprobe");
    cmd.args = {"-v",  "error",   "-select_streams", "v:0", "-skip_frame", "nokey", "-show_entries", "frame=pts_time",
                "-of", "csv=p=0", input->string()};
    // The exit status is not looked at: a failing ffprobe gives whatever number lines it printed,
    // and only a failure to start it is an error.
    auto r = run_process(cmd);
    if (!r) return fail(os_cause(r.error(), "failed to run ffprobe for keyframes"));
    return parse_keyframe_lines(r->out);
}

}  // namespace brivet::edit
