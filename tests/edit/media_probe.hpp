// What a test needs to know about a media file, read with ffprobe.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/process.hpp"

namespace brivet::testing {

// One stream as ffprobe reports it; any entry it leaves out keeps the default 0 or empty string.
struct StreamFacts {
    std::string codec_type;  // "video" / "audio"
    std::string codec_name;
    std::string handler_name;
    double duration = 0;
    int channels = 0;
    int sample_rate = 0;
};

struct MediaFacts {
    double duration = 0;
    std::vector<StreamFacts> streams;
    // The pointers refer into streams, in stream order, and stay valid only while this MediaFacts
    // and its vector are unchanged.
    std::vector<const StreamFacts*> of_type(const std::string& type) const {
        std::vector<const StreamFacts*> out;
        for (const auto& s : streams) {
            if (s.codec_type == type) out.push_back(&s);
        }
        return out;
    }
};

// ffprobe's JSON gives duration and sample_rate as strings, hence stod and stoi with "0" for a
// missing value, while channels is a number. A failure to run or a non-zero exit throws.
inline MediaFacts probe_media(const std::filesystem::path& p) {
    Command c{"ffprobe",
              {"-v", "error", "-show_entries", "format=duration", "-show_entries",
               "stream=codec_type,codec_name,duration,channels,sample_rate", "-show_entries",
               "stream_tags=handler_name", "-of", "json", p.string()},
              {},
              {}};
    auto r = run_process(c);
    if (!r || !r->status.success()) throw std::runtime_error("ffprobe failed on " + p.string());
    auto j = Json::parse(r->out);
    MediaFacts m;
    m.duration = std::stod(j["format"].value("duration", "0"));
    for (const auto& s : j["streams"]) {
        StreamFacts f;
        f.codec_type = s.value("codec_type", "");
        f.codec_name = s.value("codec_name", "");
        f.duration = std::stod(s.value("duration", "0"));
        f.channels = s.value("channels", 0);
        f.sample_rate = std::stoi(s.value("sample_rate", "0"));
        // handler_name is read only when the stream has tags.
        if (s.contains("tags")) f.handler_name = s["tags"].value("handler_name", "");
        m.streams.push_back(f);
    }
    return m;
}

// The loudest sample of one audio stream within a window, in dB (-91 or
// lower is digital silence).
inline double max_volume_db(const std::filesystem::path& p, int audio_stream, double start, double length) {
    // -ss and -t before -i cut the input itself, and volumedetect writes its report to stderr.
    Command c{"ffmpeg",
              {"-hide_banner", "-nostdin", "-ss", fmt::format("{:.3f}", start), "-t", fmt::format("{:.3f}", length),
               "-i", p.string(), "-map", fmt::format("0:a:{}", audio_stream), "-af", "volumedetect", "-f", "null", "-"},
              {},
              {}};
    auto r = run_process(c);
    if (!r || !r->status.success()) throw std::runtime_error("volumedetect failed on " + p.string());
    auto at = r->err.find("max_volume: ");
    if (at == std::string::npos) throw std::runtime_error("no max_volume for " + p.string());
    // 12 is the length of "max_volume: ". stod stops at the " dB" that follows, and "-inf" maps to
    // -1000 so it passes any "below" check.
    auto text = r->err.substr(at + 12);
    if (text.starts_with("-inf")) return -1000;
    return std::stod(text);
}

// The audio stream names the way the clip library reads them (handler_name,
// else "Track {n}").
inline std::vector<std::string> audio_track_names(const std::filesystem::path& p) {
    std::vector<std::string> names;
    auto m = probe_media(p);
    for (const auto* s : m.of_type("audio")) {
        // "Track n" counts from 1 by position among the audio streams, not by source index.
        names.push_back(s->handler_name.empty() ? "Track " + std::to_string(names.size() + 1) : s->handler_name);
    }
    return names;
}

}  // namespace brivet::testing
