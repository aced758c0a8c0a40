// Capture of the primary monitor as CPU images. The platform layer grabs the
// screen on its own thread and hands each image to a FrameSink.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.hpp"

namespace brivet::platform {

// The order of a pixel's 4 bytes in memory. The fourth byte (alpha or
// padding) is never meaningful.
enum class PixelOrder : std::uint8_t { bgra, rgba };

// One captured image: 4 bytes per pixel in `order`, `height` rows of `width`
// pixels, each row starting `pitch` bytes after the previous one
// (pitch >= width * 4).
struct FrameView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    PixelOrder order = PixelOrder::bgra;
};

struct ScreenSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Receives captured images. Called from the capture thread; the view is
// valid only for the duration of the call, so the sink copies what it keeps.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // `time` is the capture time in media time (platform/media_clock.hpp).
    virtual void store_latest_frame(const FrameView& frame, std::int64_t time) = 0;
    // The source stopped for good (the desktop ended the screen share, the
    // monitor went away); no frame follows. Called at most once, from any thread.
    virtual void capture_ended(const Error& why) { (void)why; }
};

// A running capture; destroying it stops the capture thread and waits for it.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // Finds the primary monitor and answers its size in pixels.
    virtual Result<ScreenSize> primary_monitor() = 0;

    // Starts grabbing the primary monitor about `fps` times a second. The
    // first image is delivered right after the start even when nothing on the
    // screen changes; later images may be skipped while the screen is still.
    virtual Result<std::unique_ptr<ScreenCapture>> start(std::shared_ptr<FrameSink> sink, std::uint32_t fps) = 0;
};

}  // namespace brivet::platform
