/*
 * Stands in for a real screen capture. start() builds a SyntheticCapture whose thread draws a
 * moving test pattern into one BGRA buffer at the requested rate and hands each picture, stamped
 * with media time, to the sink. The source and every capture it starts share one atomic ending
 * flag that is never cleared. Once end_capture() sets it, the running thread tells the sink
 * capture_ended and stops, and captures started later end at once. Destroying a capture sets stop_
 * and joins its thread, so the sink hears nothing after the destructor returns.
 */
#include "platform/fake/synthetic_screen.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/named_thread.hpp"
#include "base/pacer_interval.hpp"
#include "platform/media_clock.hpp"

namespace brivet::platform {

namespace {

class SyntheticCapture : public ScreenCapture {
public:
    SyntheticCapture(std::shared_ptr<FrameSink> sink, ScreenSize size, std::uint32_t fps,
                     std::shared_ptr<std::atomic<bool>> ending) {
        // The thread reads stop_ through `this`, and stop_ is already initialised before the
        // constructor body starts the thread.
        thread_ =
            start_named_thread("synth-screen", [this, sink = std::move(sink), size, fps, ending = std::move(ending)] {
                std::vector<std::uint8_t> pixels(std::size_t{size.width} * size.height * 4);
                const auto interval = std::chrono::nanoseconds(pacer_interval_ns(fps));
                // Deadlines advance by a fixed interval from the start, so a slow picture is made
                // up by shorter sleeps, and sleep_until returns at once while the thread is
                // behind.
                auto next = std::chrono::steady_clock::now();
                for (std::uint64_t n = 0; !stop_.load(); ++n) {
                    if (ending->load()) {
                        sink->capture_ended(Error("the screen share ended"));
                        return;
                    }
                    draw_test_pattern(pixels.data(), size.width, size.height, n);
                    // The view points at the one buffer that the next picture redraws, with rows
                    // packed at width * 4 bytes.
                    sink->store_latest_frame(FrameView{pixels.data(), size.width, size.height, size.width * 4},
                                             media_now());
                    next += interval;
                    std::this_thread::sleep_until(next);
                }
            });
    }
    ~SyntheticCapture() override {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

void draw_test_pattern(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint64_t n) {
    static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                 {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    if (width == 0 || height == 0) return;
    const std::size_t pitch = std::size_t{width} * 4;
    // One row of sliding colour bars, copied to every row.
    const std::uint32_t shift = static_cast<std::uint32_t>(n * 4 % width);
    for (std::uint32_t x = 0; x < width; ++x) {
        // Splits the shifted x into 8 equal bars; for example, width 640 puts shifted x = 80 in
        // bar 80 * 8 / 640 = 1.
        const auto& bar = kBars[((x + shift) % width) * 8 / width];
        std::uint8_t* p = pixels + std::size_t{x} * 4;
        // kBars holds red, green, blue, so the bytes are swapped here into BGRA order.
        p[0] = bar[2];  // B, G, R, A
        p[1] = bar[1];
        p[2] = bar[0];
        p[3] = 255;
    }
    // Rows 1 onwards are copies of row 0, so only one row is computed per picture.
    for (std::uint32_t y = 1; y < height; ++y) std::memcpy(pixels + y * pitch, pixels, pitch);
    // A square bouncing across, changing colour.
    const std::uint32_t box = std::max<std::uint32_t>(height / 6, 2);
    const std::uint32_t span_x = width > box ? width - box : 1;
    const std::uint32_t span_y = height > box ? height - box : 1;
    // Folding n * 7 modulo twice the span gives a triangle wave that runs out and back; for
    // example, with span 100 and n = 20, bx = 140, which folds to 200 - 140 = 60.
    const std::uint32_t bx = static_cast<std::uint32_t>(n * 7 % (2 * span_x));
    const std::uint32_t by = static_cast<std::uint32_t>(n * 5 % (2 * span_y));
    const std::uint32_t box_x = bx < span_x ? bx : 2 * span_x - bx;
    const std::uint32_t box_y = by < span_y ? by : 2 * span_y - by;
    for (std::uint32_t y = box_y; y < std::min(height, box_y + box); ++y) {
        for (std::uint32_t x = box_x; x < std::min(width, box_x + box); ++x) {
            std::uint8_t* p = pixels + y * pitch + std::size_t{x} * 4;
            // Blue cycles with n and wraps past 255, while green and red stay fixed; alpha keeps
            // the 255 written for the bars.
            p[0] = static_cast<std::uint8_t>(n * 3);
            p[1] = 32;
            p[2] = 200;
        }
    }
}

Result<std::unique_ptr<ScreenCapture>> SyntheticScreenSource::start(std::shared_ptr<FrameSink> sink,
                                                                    std::uint32_t fps) {
    // Hands the capture the source's shared ending flag, so a later end_capture() reaches it.
    return std::unique_ptr<ScreenCapture>(std::make_unique<SyntheticCapture>(std::move(sink), size_, fps, ending_));
}

}  // namespace brivet::platform
