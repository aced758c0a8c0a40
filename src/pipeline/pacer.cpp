#include "pipeline/pacer.hpp"

#include <system_error>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "platform/media_clock.hpp"

namespace brivet {

void pacer_loop(PacerShared shared, std::uint32_t fps) {
    PacerTicks ticks(fps);
    FrameSlot& slot = *shared.slot;
    PacerCounts& counts = *shared.counts;
    std::int64_t last_capture = 0;  // the capture time of the picture encoded last
    std::int64_t last_stamp = 0;
    bool stamped = false;
    while (!shared.stop->load()) {
        ticks.wait();
        if (slot.capture_end->ended()) {
            // Nothing new will come: stop adding video, keep what is buffered.
            // Checked after the wait, so that no picture is stamped later
            // than the end the sound stops at.
            log::warn("brivet::pipeline", "recording stopped: {:#}", *slot.capture_end->reason());
            return;
        }
        if (slot.frames.load() == 0) continue;
        // A new picture carries its capture time. The same picture again (a
        // paused recorder, or a capture that fell behind) is shown from this
        // tick on, so it carries the tick's time: every picture has its own
        // time and the pictures span the time they were on screen. Two
        // pictures never share a capture time, so the time tells them apart.
        Result<std::optional<Packet>> out = slot.encode_latest([&](const VideoFrame& picture) {
            const bool new_picture = !stamped || picture.time != last_capture;
            std::int64_t t = new_picture ? picture.time : platform::media_now();
            if (stamped && t <= last_stamp) t = last_stamp + 1;
            last_capture = picture.time;
            last_stamp = t;
            stamped = true;
            (new_picture ? counts.new_pictures : counts.repeats).fetch_add(1, std::memory_order_relaxed);
            return t;
        });
        if (!out) {
            log::error("brivet::pipeline", "encode failed: {:#}", out.error());
            if (shared.failure) shared.failure->set(out.error());
            return;
        }
        if (!*out) continue;
        shared.buffer->push(std::move(**out));
        counts.kept.fetch_add(1, std::memory_order_relaxed);
    }
}

Result<std::thread> spawn_pacer(PacerShared shared, std::uint32_t fps) {
    try {
        return start_named_thread("pacer",
                                  [shared = std::move(shared), fps]() mutable { pacer_loop(std::move(shared), fps); });
    } catch (const std::system_error& e) {
        return fail(Error::os(e.code().value()).context("failed to spawn pacer thread"));
    }
}

}  // namespace brivet
