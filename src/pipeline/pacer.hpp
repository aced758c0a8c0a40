// The pacer: once per frame interval it encodes whatever the latest-frame
// slot holds, so the video has a constant frame rate whatever the screen does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/error.hpp"
#include "buffer/encode_failure.hpp"
#include "buffer/replay_buffer.hpp"
#include "pipeline/frame_slot.hpp"

namespace brivet {

struct PacerShared {
    std::shared_ptr<FrameSlot> slot;  // holds the SharedEncoder too
    std::shared_ptr<SharedReplayBuffer> buffer;
    std::shared_ptr<std::atomic<bool>> stop;
    // Receives the error that ends the pacer, so saves can refuse stale video.
    std::shared_ptr<EncodeFailure> failure;
};

// The frame interval: 1e9 / fps nanoseconds, unsigned 32-bit division.
constexpr std::uint32_t pacer_interval_ns(std::uint32_t fps) { return 1'000'000'000u / fps; }

// The body of the "pacer" thread; returns when `stop` is set, an encode
// fails or the screen capture ended.
void pacer_loop(PacerShared shared, std::uint32_t fps);

// Starts pacer_loop on a thread named "pacer".
Result<std::thread> spawn_pacer(PacerShared shared, std::uint32_t fps);

}  // namespace brivet
