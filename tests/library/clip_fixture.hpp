// Real clips for the library's tests: support/make_clip.hpp's clips, and a
// variant whose audio streams carry MP4 handler names (what the probe reads).
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "support/make_clip.hpp"

namespace brivet::testing {

// A short 160x90 clip whose audio streams have the given handler names
// (an empty name leaves ffmpeg's default "SoundHandler").
inline void make_clip_with_handlers(const std::filesystem::path& out, const std::vector<std::string>& handlers,
                                    double seconds = 1.0) {
    Command c{"ffmpeg", {"-hide_banner", "-loglevel", "error", "-y"}, {}, {}};
    c.arg("-f").arg("lavfi").arg("-i").arg(fmt::format("testsrc2=size=160x90:rate=25:duration={}", seconds));
    for (size_t i = 0; i < handlers.size(); ++i) {
        c.arg("-f").arg("lavfi").arg("-i").arg(fmt::format("sine=frequency={}:duration={}", 300 + 100 * i, seconds));
    }
    c.arg("-map").arg("0:v");
    for (size_t i = 0; i < handlers.size(); ++i) c.arg("-map").arg(fmt::format("{}:a", i + 1));
    c.arg("-c:v").arg("libx264").arg("-preset").arg("ultrafast").arg("-pix_fmt").arg("yuv420p");
    c.arg("-c:a").arg("aac");
    for (size_t i = 0; i < handlers.size(); ++i) {
        if (!handlers[i].empty()) c.arg(fmt::format("-metadata:s:a:{}", i)).arg("handler_name=" + handlers[i]);
    }
    c.arg(out.string());
    auto r = run_process(c);
    if (!r || !r->status.success()) {
        throw std::runtime_error("ffmpeg could not make a test clip: " + (r ? r->err : r.error().chained()));
    }
}

// Sets a file's modification time (seconds since 1970).
inline void set_mtime(const std::filesystem::path& p, long long secs) {
    struct timeval tv[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
    if (::lutimes(p.c_str(), tv) != 0) throw std::runtime_error("could not set the time of " + p.string());
}

}  // namespace brivet::testing
