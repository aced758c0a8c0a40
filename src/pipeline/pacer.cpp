#include "pipeline/pacer.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "base/log.hpp"

namespace brivet {

void pacer_loop(PacerShared shared, std::uint32_t fps) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::nanoseconds(pacer_interval_ns(fps));
    auto deadline = Clock::now();
    FrameSlot& slot = *shared.slot;
    while (!shared.stop->load()) {
        if (slot.capture_end->ended()) {
            // Nothing new will come: stop adding video, keep what is buffered.
            log::warn("brivet::pipeline", "recording stopped: {:#}", *slot.capture_end->reason());
            return;
        }
        deadline += interval;
        const auto now = Clock::now();
        if (now < deadline) {
            std::this_thread::sleep_until(deadline);
        } else {
            deadline = now;  // late: no catch-up burst
        }
        if (slot.frames.load() == 0) continue;
        const std::int64_t t = slot.last_time.load();
        Result<std::optional<Packet>> out;
        {
            std::lock_guard lock(slot.encoder->mutex);
            out = slot.encoder->encoder->encode_frame(slot.latest, t);
        }
        if (!out) {
            log::error("brivet::pipeline", "encode failed: {:#}", out.error());
            if (shared.failure) shared.failure->set(out.error());
            return;
        }
        if (!*out) continue;
        std::lock_guard lock(shared.buffer->mutex);
        push_packet(shared.buffer->buffer, std::move(**out));
    }
}

Result<std::thread> spawn_pacer(PacerShared shared, std::uint32_t fps) {
    try {
        return std::thread([shared = std::move(shared), fps]() mutable {
            ::pthread_setname_np(::pthread_self(), "pacer");
            pacer_loop(std::move(shared), fps);
        });
    } catch (const std::system_error& e) {
        return fail(Error::os(e.code().value()).context("failed to spawn pacer thread"));
    }
}

}  // namespace brivet
