// Makes real MP4 clips with ffmpeg for tests: H.264 video (a moving test
// pattern, a key frame every `gop` frames) and one AAC stream per named track
// (a sine tone each), with each stream's title set to its track name.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/process.hpp"

namespace brivet::testing {

struct ClipSpec {
    double seconds = 2.0;
    int width = 320;
    int height = 180;
    int fps = 30;
    int gop = 30;
    std::vector<std::string> tracks = {"Desktop", "Mix"};
};

inline void make_clip(const std::filesystem::path& out, const ClipSpec& spec = {}) {
    Command c{"ffmpeg", {"-hide_banner", "-loglevel", "error", "-y"}, {}, {}};
    c.arg("-f").arg("lavfi").arg("-i").arg(
        fmt::format("testsrc2=size={}x{}:rate={}:duration={}", spec.width, spec.height, spec.fps, spec.seconds));
    for (size_t i = 0; i < spec.tracks.size(); ++i) {
        c.arg("-f").arg("lavfi").arg("-i").arg(
            fmt::format("sine=frequency={}:sample_rate=48000:duration={}", 300 + 200 * i, spec.seconds));
    }
    c.arg("-map").arg("0:v");
    for (size_t i = 0; i < spec.tracks.size(); ++i) c.arg("-map").arg(fmt::format("{}:a", i + 1));
    c.arg("-c:v").arg("libx264").arg("-preset").arg("ultrafast").arg("-pix_fmt").arg("yuv420p");
    c.arg("-g").arg(std::to_string(spec.gop)).arg("-c:a").arg("aac").arg("-ac").arg("2");
    for (size_t i = 0; i < spec.tracks.size(); ++i) {
        c.arg(fmt::format("-metadata:s:a:{}", i)).arg("title=" + spec.tracks[i]);
    }
    c.arg(out.string());
    auto r = run_process(c);
    if (!r || !r->status.success()) {
        throw std::runtime_error("ffmpeg could not make a test clip: " + (r ? r->err : r.error().chained()));
    }
}

}  // namespace brivet::testing
