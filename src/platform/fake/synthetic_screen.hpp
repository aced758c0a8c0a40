// A screen source that needs no display: a moving test pattern (colour bars
// sliding sideways with a bouncing square) grabbed `fps` times a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/screen_source.hpp"

namespace brivet::platform {

class SyntheticScreenSource : public ScreenSource {
public:
    SyntheticScreenSource(std::uint32_t width, std::uint32_t height) : size_{width, height} {}

    Result<ScreenSize> primary_monitor() override { return size_; }
    Result<std::unique_ptr<ScreenCapture>> start(std::shared_ptr<FrameSink> sink, std::uint32_t fps) override;

    // Ends the running capture for good, as a desktop that ends its screen
    // share does: no picture follows, and the sink hears why.
    void end_capture() { ending_->store(true); }

private:
    ScreenSize size_;
    std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
};

// Draws picture number `n` of the pattern into a packed BGRA buffer.
void draw_test_pattern(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint64_t n);

}  // namespace brivet::platform
