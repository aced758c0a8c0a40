// The pacer: once per frame interval it encodes whatever the latest-frame
// slot holds, so the video has a constant frame rate whatever the screen does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/error.hpp"
#include "base/pacer_interval.hpp"
#include "buffer/encode_failure.hpp"
#include "buffer/replay_buffer.hpp"
#include "pipeline/frame_slot.hpp"

namespace brivet {

// What the pacer did with its ticks since it started. Relaxed counters, cheap
// enough to keep always; they tell how many of the converted pictures reached
// the encoder, and how many encodes only showed the previous picture again.
struct PacerCounts {
    std::atomic<std::uint64_t> new_pictures{0};  // encodes of a picture not encoded before
    std::atomic<std::uint64_t> repeats{0};       // encodes of the previous picture again
    std::atomic<std::uint64_t> kept{0};          // packets the encoder gave back, pushed into the buffer
};

struct PacerShared {
    std::shared_ptr<FrameSlot> slot;  // holds the SharedEncoder too
    std::shared_ptr<SharedReplayBuffer> buffer;
    std::shared_ptr<std::atomic<bool>> stop;
    // Receives the error that ends the pacer, so saves can refuse stale video.
    std::shared_ptr<EncodeFailure> failure;
    std::shared_ptr<PacerCounts> counts = std::make_shared<PacerCounts>();
};

// The body of the "pacer" thread; returns when `stop` is set, an encode
// fails or the screen capture ended.
void pacer_loop(PacerShared shared, std::uint32_t fps);

// Starts pacer_loop on a thread named "pacer".
Result<std::thread> spawn_pacer(PacerShared shared, std::uint32_t fps);

}  // namespace brivet
