// The screen side of the capture benchmarks: a painter that keeps the X
// screen moving, and the plain tool a user would script instead,
// `ffmpeg -f x11grab` with the fallback encoder's own libx264 arguments.
#pragma once

#include <fmt/format.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/pacer_interval.hpp"
#include "base/process.hpp"
#include "cpu_sets.hpp"
#include "encode/fallback/encoder_candidates.hpp"

namespace brivet::bench {

// Moves a few coloured boxes across the root window `rate` times a second,
// each step drawn by the X server before the next (a round trip), on `cpus`
// when given so that a loaded machine does not slow the screen itself.
class ScreenPainter {
public:
    explicit ScreenPainter(Cpus cpus = {}, std::uint32_t rate = 60)
        : cpus_(std::move(cpus)), rate_(rate), thread_([this] { run(); }) {}
    ~ScreenPainter() {
        stop_ = true;
        thread_.join();
    }
    // Steps the X server has drawn so far.
    std::uint64_t painted() const { return painted_.load(); }

private:
    void run() {
        if (!cpus_.empty()) (void)pin(0, cpus_);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, s->root, 0, nullptr);
        PacerTicks ticks(rate_);
        for (std::uint32_t n = 0; !stop_; ++n) {
            for (std::uint32_t box = 0; box < 8; ++box) {
                const std::uint32_t colour = (n * 2654435761u + box * 40503u) & 0xffffff;
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
                const xcb_rectangle_t r{static_cast<std::int16_t>((n * 7 + box * 200) % s->width_in_pixels),
                                        static_cast<std::int16_t>((n * 3 + box * 97) % s->height_in_pixels), 240, 160};
                xcb_poly_fill_rectangle(c, s->root, gc, 1, &r);
            }
            // The reply comes once the server has handled the drawing before it.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            painted_.fetch_add(1);
            ticks.wait();  // late: no catch-up burst
        }
        xcb_disconnect(c);
    }
    Cpus cpus_;
    std::uint32_t rate_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> painted_{0};
    std::thread thread_;
};

// The display's size, rounded down to even as the capture does.
inline std::pair<std::uint32_t, std::uint32_t> display_size() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::pair<std::uint32_t, std::uint32_t> size{s->width_in_pixels & ~1u, s->height_in_pixels & ~1u};
    xcb_disconnect(c);
    return size;
}

// ffmpeg grabbing the display at `fps` and encoding as the fallback encoder
// does with libx264 at quality `qp`; `output` are the final arguments.
inline std::vector<std::string> x11grab_args(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                             std::uint32_t qp, const std::vector<std::string>& output) {
    const auto candidates = encoder_candidates();
    const auto x264 =
        std::find_if(candidates.begin(), candidates.end(), [](const EncoderCandidate& c) { return c.software; });
    auto args = encoding_args(*x264, EncoderSettings{width, height, fps, qp, 2}, output);
    // Replace the raw input by the screen grab.
    const auto in = std::find(args.begin(), args.end(), "-f");
    const auto after_input = std::find(args.begin(), args.end(), "pipe:0") + 1;
    const std::vector<std::string> grab = {"-f",          "x11grab",
                                           "-framerate",  std::to_string(fps),
                                           "-video_size", fmt::format("{}x{}", width, height),
                                           "-draw_mouse", "1",
                                           "-i",          std::getenv("DISPLAY")};
    const auto at = args.erase(in, after_input);
    args.insert(at, grab.begin(), grab.end());
    return args;
}

// The packets of the first video stream of a file, by ffprobe (0 when it fails).
inline double count_video_packets(const std::filesystem::path& file) {
    Command count = command_for("ffprobe");
    count.args = {"-v",      "error",         "-count_packets",         "-select_streams",
                  "v:0",     "-show_entries", "stream=nb_read_packets", "-of",
                  "csv=p=0", file.string()};
    auto n = run_process(count);
    return n ? std::atof(n->out.c_str()) : 0;
}

}  // namespace brivet::bench
