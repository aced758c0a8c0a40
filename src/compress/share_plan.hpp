// The arithmetic and names of a share copy: its file name, the video bitrate
// that fits a size limit, the picture size and frame rate for that bitrate,
// each encoder's arguments, and the progress lines of ffmpeg.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivet::compress {

struct ShareEncoder {
    std::string name;               // an ffmpeg encoder
    std::vector<std::string> args;  // what follows "-c:v" name
};

// Candidates in order of preference.
inline const std::vector<std::string> kShareEncoders = {"h264_nvenc", "h264_amf", "h264_qsv", "libx264"};

// "{stem} [{whole MB}MB].mp4" ("clip" when the path has no file name).
std::string share_copy_name(const std::filesystem::path& source, double target_mb);

// Video kbit/s: 94 % of the budget over the duration (at least 1 s) less the
// 128 kbit/s of audio, never below 150.
double share_video_kbps(double target_mb, double duration_secs);

// "scale=…" and "fps=…" filters for the bitrate (none at 6000 and above).
std::vector<std::string> share_filters(double video_kbps);

// The arguments of one encoder at the bitrate.
ShareEncoder share_encoder_args(const std::string& name, double video_kbps);

// The first candidate named in ffmpeg's encoder list for which `opens` holds;
// libx264 when none.
template <class Opens>
std::string first_usable_encoder(std::string_view encoder_list, Opens&& opens) {
    for (const auto& name : kShareEncoders) {
        if (encoder_list.find(name) != std::string_view::npos && opens(name)) return name;
    }
    return "libx264";
}

// The value of an "out_time_us=" progress line in microseconds, if it has one.
std::optional<double> progress_out_time_us(std::string_view line);
// Percent done for microseconds written, held between 0 and 99.
double progress_percent(double out_time_us, double duration_secs);

// A number in its shortest decimal form: 8 for 8.0, 7.5 for 7.5.
std::string shortest_decimal(double v);

}  // namespace brivet::compress
