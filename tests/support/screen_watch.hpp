// A screen source that notes, for every image it delivers, the capture time
// and whether one chosen pixel was bright. A test that knows what the screen
// showed then checks the recording against what was grabbed, apart from how
// the program on the screen kept its own timing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/screen_source.hpp"

namespace brivet::testing {

struct WatchedGrab {
    std::int64_t time = 0;  // the capture time the source gave the image
    bool bright = false;    // the watched pixel's green above half
};

class ScreenWatch {
public:
    ScreenWatch(std::uint32_t x, std::uint32_t y) : x_(x), y_(y) {}

    void note(const platform::FrameView& image, std::int64_t time) {
        bool bright = false;
        if (x_ < image.width && y_ < image.height) {
            bright = image.pixels[std::size_t{y_} * image.pitch + std::size_t{x_} * 4 + 1] > 128;
        }
        std::lock_guard lock(mutex_);
        grabs_.push_back({time, bright});
    }
    std::vector<WatchedGrab> grabs() const {
        std::lock_guard lock(mutex_);
        return grabs_;
    }

private:
    const std::uint32_t x_, y_;
    mutable std::mutex mutex_;
    std::vector<WatchedGrab> grabs_;
};

// Wraps a real screen source; its images go on to the pipeline unchanged.
class WatchedScreenSource : public platform::ScreenSource {
public:
    WatchedScreenSource(std::unique_ptr<platform::ScreenSource> inner, std::shared_ptr<ScreenWatch> watch)
        : inner_(std::move(inner)), watch_(std::move(watch)) {}
    Result<platform::ScreenSize> primary_monitor() override { return inner_->primary_monitor(); }
    Result<std::unique_ptr<platform::ScreenCapture>> start(std::shared_ptr<platform::FrameSink> sink,
                                                           std::uint32_t fps) override {
        return inner_->start(std::make_shared<Sink>(std::move(sink), watch_), fps);
    }

private:
    class Sink : public platform::FrameSink {
    public:
        Sink(std::shared_ptr<platform::FrameSink> inner, std::shared_ptr<ScreenWatch> watch)
            : inner_(std::move(inner)), watch_(std::move(watch)) {}
        void store_latest_frame(const platform::FrameView& image, std::int64_t time) override {
            watch_->note(image, time);
            inner_->store_latest_frame(image, time);
        }
        void capture_ended(const Error& why) override { inner_->capture_ended(why); }

    private:
        std::shared_ptr<platform::FrameSink> inner_;
        std::shared_ptr<ScreenWatch> watch_;
    };

    std::unique_ptr<platform::ScreenSource> inner_;
    std::shared_ptr<ScreenWatch> watch_;
};

}  // namespace brivet::testing
