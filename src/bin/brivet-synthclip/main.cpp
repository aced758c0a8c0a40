// brivet-synthclip OUT_DIR SECONDS [WIDTHxHEIGHT] [FPS]: records SECONDS of
// the synthetic screen and two synthetic tracks ("Desktop", "Mic") through
// the real encoder, buffer and saving path, saves one clip into OUT_DIR and
// prints its path (log lines go to standard error).
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "bin/brivet-synthclip/synthetic_recorder.hpp"
#include "buffer/replay_buffer.hpp"
#include "save/save_replay.hpp"

namespace {

bool parse_u32(const std::string& s, uint32_t& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

int usage() {
    std::fputs("usage: brivet-synthclip OUT_DIR SECONDS [WIDTHxHEIGHT] [FPS]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brivet;
    if (argc < 3 || argc > 5) return usage();
    log::install();
    log::write_to_stderr();  // standard output carries only the clip path

    uint32_t seconds = 0, width = 640, height = 360, fps = 30;
    if (!parse_u32(argv[2], seconds) || seconds == 0) return usage();
    if (argc >= 4) {
        const std::string size = argv[3];
        const auto x = size.find('x');
        if (x == std::string::npos || !parse_u32(size.substr(0, x), width) || !parse_u32(size.substr(x + 1), height) ||
            width < 2 || height < 2) {
            return usage();
        }
    }
    if (argc == 5 && (!parse_u32(argv[4], fps) || fps == 0 || fps > 480)) return usage();

    SyntheticRecorderOptions o;
    o.encoder = EncoderSettings{width & ~1u, height & ~1u, fps, 23, 2};
    o.buffer_secs = std::max<uint32_t>(seconds + 5, 10);
    o.clip_dir = argv[1];
    auto rec = SyntheticRecorder::start(o);
    if (!rec) {
        std::fprintf(stderr, "%s\n", fmt::format("could not start: {:#}", rec.error()).c_str());
        return 1;
    }
    // On a loaded machine the encoder may take seconds to give its first
    // picture: wait until the buffer holds the time asked for (nearly).
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((*rec)->recorder().buffer->stats().seconds < seconds - 0.5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    NoForegroundInfo none;
    auto clip = save_replay((*rec)->recorder(), none);
    (*rec)->stop();
    if (!clip) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", clip.error()).c_str());
        return 1;
    }
    std::printf("%s\n", clip->string().c_str());
    return 0;
}
