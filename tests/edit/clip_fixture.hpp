// Test clips for the clip-processing tests: H.264 video and one AAC stream per
// named track, each stream's handler name set to its track name (MP4 keeps
// handler_name; a stream title does not survive the muxer). `noise` makes
// picture and sound hard to compress, so bitrate targets are really reached.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/process.hpp"

namespace brivet::testing {

struct NamedClip {
    double seconds = 4.0;
    int gop = 30;  // frames between key frames at 30 fps
    std::vector<std::string> tracks = {"Mix", "Desktop", "Mic"};
    int noise = 0;  // strength of the picture noise (0: none); sound is noise too when set
};

inline void make_named_clip(const std::filesystem::path& out, const NamedClip& spec) {
    Command c{"ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-nostdin"}, {}, {}};
    std::string video = fmt::format("testsrc2=size=320x180:rate=30:duration={}", spec.seconds);
    if (spec.noise > 0) video += fmt::format(",noise=alls={}:allf=t", spec.noise);
    c.arg("-f").arg("lavfi").arg("-i").arg(video);
    for (size_t i = 0; i < spec.tracks.size(); ++i) {
        std::string audio = spec.noise > 0 ? fmt::format("anoisesrc=d={}:a=0.3:r=48000:seed={}", spec.seconds, i + 1)
                                           : fmt::format("sine=frequency={}:sample_rate=48000:duration={}",
                                                         300 + 200 * i, spec.seconds);
        c.arg("-f").arg("lavfi").arg("-i").arg(audio);
    }
    c.arg("-map").arg("0:v");
    for (size_t i = 0; i < spec.tracks.size(); ++i) c.arg("-map").arg(fmt::format("{}:a", i + 1));
    c.args.insert(c.args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                                 std::to_string(spec.gop), "-c:a", "aac", "-ac", "2"});
    for (size_t i = 0; i < spec.tracks.size(); ++i) {
        c.arg(fmt::format("-metadata:s:a:{}", i)).arg("handler_name=" + spec.tracks[i]);
    }
    c.arg(out.string());
    auto r = run_process(c);
    if (!r || !r->status.success()) {
        throw std::runtime_error("ffmpeg could not make a test clip: " + (r ? r->err : r.error().chained()));
    }
}

}  // namespace brivet::testing
