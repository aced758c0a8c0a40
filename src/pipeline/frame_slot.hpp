// The latest captured picture, which the pacer encodes once per interval.
// The screen source stores into it; the copy runs under the SharedEncoder's
// lock. The pacer reads `frames` and `last_time` without that lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "pipeline/paused_flag.hpp"
#include "pipeline/shared_encoder.hpp"
#include "platform/video_frame.hpp"

namespace brivet {

class FrameSlot : public platform::FrameSink {
public:
    // `latest` starts black at the output size.
    FrameSlot(std::shared_ptr<SharedEncoder> enc, uint32_t width, uint32_t height)
        : encoder(std::move(enc)), latest(VideoFrame::black(width, height)) {}

    // Drops the frame while paused; otherwise copies it (cropped or padded to
    // the output size, never scaled) and notes its time.
    void store_latest_frame(const platform::FrameView& frame, int64_t time) override {
        if (is_paused()) return;
        std::lock_guard lock(encoder->mutex);
        copy_frame_cropped(frame, latest);
        latest.time = time;
        last_time.store(time);
        frames.fetch_add(1);
    }

    std::shared_ptr<SharedEncoder> encoder;
    VideoFrame latest;  // guarded by encoder->mutex
    std::atomic<int64_t> last_time{0};
    std::atomic<uint64_t> frames{0};
};

}  // namespace brivet
