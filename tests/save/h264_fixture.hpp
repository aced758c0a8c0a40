// Real H.264 access units for tests (ffmpeg's test pattern through libx264,
// cut the way the recorder cuts its encoder's output), and ffprobe of clips.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "buffer/packet.hpp"
#include "encode/fallback/nal_units.hpp"

namespace brivet::testing {

// Encodes `frames` pictures of ffmpeg's testsrc2 at 320x180 with libx264: no B-frames, a keyframe
// every `fps` pictures, and parameter sets repeated before each keyframe by dump_extra, written as
// a raw H.264 stream to stdout. Throws if ffmpeg cannot be run or exits with failure.
inline std::vector<Packet> h264_packets(int frames, int fps = 30, int64_t first_pts = 0) {
    Command c{"ffmpeg",
              {"-hide_banner",
               "-loglevel",
               "error",
               "-f",
               "lavfi",
               "-i",
               fmt::format("testsrc2=size=320x180:rate={}", fps),
               "-frames:v",
               std::to_string(frames),
               "-c:v",
               "libx264",
               "-preset",
               "ultrafast",
               "-tune",
               "zerolatency",
               "-g",
               std::to_string(fps),
               "-bf",
               "0",
               "-pix_fmt",
               "yuv420p",
               "-bsf:v",
               "dump_extra=freq=keyframe",
               "-f",
               "h264",
               "pipe:1"},
              {},
              {}};
    auto r = run_process(c);
    if (!r || !r->status.success()) throw std::runtime_error("ffmpeg could not make H.264");
    std::vector<Packet> out;
    // The splitter cuts the raw stream into access units; `emit` stores each with pts 0 and its
    // key flag and returns true.
    AccessUnitSplitter s;
    auto emit = [&](Bytes b, bool key) {
        out.push_back(Packet{std::move(b), 0, key});
        return true;
    };
    s.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(r->out.data()), r->out.size()), emit);
    // The last picture has no successor; a trailing SEI start ends it.
    const Bytes sei = {0, 0, 0, 1, 0x06, 0x05};
    s.feed(sei, emit);
    // Time stamps are set afterwards in 10 MHz ticks with integer division: at 30 fps picture 3
    // gets first_pts + 1,000,000.
    for (size_t i = 0; i < out.size(); ++i) out[i].pts = first_pts + static_cast<int64_t>(i) * 10'000'000 / fps;
    return out;
}

// Returns the "streams" array of ffprobe's JSON: codec type and name, duration, the handler_name
// tag and the default disposition of each stream. Throws with ffprobe's stderr when it fails.
inline nlohmann::json ffprobe_streams(const std::filesystem::path& clip) {
    Command c{"ffprobe",
              {"-v", "error", "-show_entries",
               "stream=codec_type,codec_name,duration:stream_tags=handler_name:stream_disposition=default", "-of",
               "json", clip.string()},
              {},
              {}};
    auto r = run_process(c);
    if (!r || !r->status.success()) throw std::runtime_error("ffprobe failed: " + (r ? r->err : std::string()));
    return nlohmann::json::parse(r->out)["streams"];
}

}  // namespace brivet::testing
