// The latest captured picture, which the pacer encodes once per interval (and
// again when no newer one arrived). The screen source stores into it: each
// grabbed image is converted straight into a spare picture outside any lock,
// and only the exchange of the spare with `latest` runs under the
// SharedEncoder's lock, so a grab never waits for an encode's write and no
// picture is copied twice. The pacer tells a new picture from its capture
// time (`latest.time`) under that lock; `frames` can be read without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "pipeline/capture_end.hpp"
#include "pipeline/paused_flag.hpp"
#include "pipeline/shared_encoder.hpp"
#include "platform/media_clock.hpp"
#include "platform/screen_source.hpp"
#include "video/video_frame.hpp"

namespace brivet {

class FrameSlot : public platform::FrameSink {
public:
    // `latest` starts black at the output size.
    FrameSlot(std::shared_ptr<SharedEncoder> enc, uint32_t width, uint32_t height)
        : encoder(std::move(enc)), latest(VideoFrame::black(width, height)), spare_(VideoFrame::black(width, height)) {}

    // Drops the frame while paused; otherwise converts it (cropped or padded
    // to the output size, never scaled) and makes it the latest, with its time.
    // Called from one capture thread only.
    void store_latest_frame(const platform::FrameView& frame, int64_t time) override {
        grabbed.fetch_add(1, std::memory_order_relaxed);
        if (paused->is_set()) return;
        convert_frame_cropped(frame, spare_);
        spare_.time = time;
        encoder->exchange(latest, spare_);
        frames.fetch_add(1);
    }

    void capture_ended(const Error& why) override { capture_end->set(why, platform::media_now()); }

    // Encodes the latest picture stamped with what `stamp(latest)` answers
    // (the pacer's one call). The stamp is chosen under the lock the screen
    // source replaces `latest` under: read before it, a picture replaced in
    // between would be encoded with its predecessor's time, early by a grab.
    template <class Stamp>
    Result<std::optional<Packet>> encode_latest(Stamp&& stamp) {
        return encoder->encode(latest, std::forward<Stamp>(stamp));
    }

    std::shared_ptr<SharedEncoder> encoder;
    VideoFrame latest;                // guarded by the encoder's lock
    std::atomic<uint64_t> frames{0};  // pictures converted and made the latest
    // Images the screen source delivered, paused or not; with `frames` this
    // shows where pictures are lost when the machine is busy.
    std::atomic<uint64_t> grabbed{0};
    std::shared_ptr<CaptureEnd> capture_end = std::make_shared<CaptureEnd>();
    std::shared_ptr<PausedFlag> paused = std::make_shared<PausedFlag>();

private:
    VideoFrame spare_;  // the capture thread's own
};

}  // namespace brivet
