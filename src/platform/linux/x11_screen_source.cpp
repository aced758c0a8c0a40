/*
 * Provides the X11 screen source. It measures the primary monitor, then starts a capture object
 * whose named thread grabs frames at the requested rate and hands each frame to the sink until the
 * object is destroyed. Measuring and capturing use separate display connections; the capture's
 * connection moves into the grabber, which the thread owns.
 */
#include "platform/linux/x11_screen_source.hpp"

#include <atomic>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/pacer_interval.hpp"
#include "platform/linux/x11_screen_grabber.hpp"
#include "platform/media_clock.hpp"

namespace brivet::platform {
namespace {

class X11ScreenCapture : public ScreenCapture {
public:
    X11ScreenCapture(std::unique_ptr<x11::Grabber> grabber, std::shared_ptr<FrameSink> sink, std::uint32_t fps)
        : thread_(start_named_thread(
              "screen", [this, g = std::move(grabber), s = std::move(sink), fps]() mutable { run(*g, *s, fps); })) {}
    ~X11ScreenCapture() override {
        // The join waits for the loop to notice the flag at the end of its current iteration.
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    void run(x11::Grabber& grabber, FrameSink& sink, std::uint32_t fps) {
        PacerTicks ticks(fps);
        bool reported = false;
        while (!stop_.load()) {
            auto frame = grabber.grab();
            if (frame) {
                sink.store_latest_frame(*frame, media_now());
                // A success re-arms the warning for the next run of failures.
                reported = false;
            } else if (!reported) {
                // A failing grab is retried every tick; say so once per run of failures.
                log::warn("brivet::pipeline", "screen capture: {:#}", frame.error());
                reported = true;
            }
            ticks.wait();
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class X11ScreenSource : public ScreenSource {
public:
    Result<ScreenSize> primary_monitor() override {
        auto conn = x11::Connection::open();
        if (!conn) return fail(conn.error());
        // The rectangle is cached so that start captures the same area whose size was reported
        // here.
        rect_ = x11::primary_monitor_rect(*conn);
        return ScreenSize{rect_->width, rect_->height};
    }

    Result<std::unique_ptr<ScreenCapture>> start(std::shared_ptr<FrameSink> sink, std::uint32_t fps) override {
        // start works without a prior primary_monitor call by measuring first.
        if (!rect_) {
            if (auto size = primary_monitor(); !size) return fail(size.error());
        }
        auto conn = x11::Connection::open();
        if (!conn) return fail(conn.error());
        auto grabber = x11::Grabber::create(std::move(*conn), *rect_);
        if (!grabber) return fail(grabber.error());
        return std::make_unique<X11ScreenCapture>(std::move(*grabber), std::move(sink), fps);
    }

private:
    std::optional<x11::Rect> rect_;
};

}  // namespace

std::unique_ptr<ScreenSource> make_x11_screen_source() { return std::make_unique<X11ScreenSource>(); }

}  // namespace brivet::platform
