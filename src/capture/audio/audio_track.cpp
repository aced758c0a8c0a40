/*
 * Starts one capture thread per audio track and blocks the caller until that thread reports, over
 * a channel, whether its platform stream opened. The thread then waits on the stream in 100 ms
 * slices, drains each ready packet into a reused buffer, copying or zero-filling it, and hands it
 * to the sink with the track index and media position. The stop flag is shared by the thread and
 * its CaptureHandle, which sets the flag and joins. The flag is checked only between waits, so a
 * stop takes effect once the current wait returns and the queued packets are drained.
 */
#include "capture/audio/audio_track.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/channel.hpp"
#include "base/log.hpp"
#include "base/named_thread.hpp"

namespace brivet {
namespace {

// What a starting capture thread reports: null when capture runs.
using StartReport = std::unique_ptr<Error>;

// Bounds how long a stop goes unnoticed while no sound arrives.
constexpr auto kWaitTimeout = std::chrono::milliseconds(100);

// Reads packets until the stop flag is set.
void capture_audio_loop(std::uint64_t index, platform::AudioStream& stream, AudioSink& sink,
                        const std::atomic<bool>& stop) {
    std::vector<float> samples;
    std::uint64_t glitches = 0;
    while (!stop.load()) {
        // On a timeout the loop goes back to check the stop flag.
        if (!stream.wait(kWaitTimeout)) continue;
        for (;;) {
            auto next = stream.next_packet();
            if (!next || !*next) break;  // a failed fetch only sends us back to waiting
            const platform::AudioPacket& packet = **next;
            // A packet with no frames ends this drain and sends the loop back to waiting.
            if (packet.frames == 0) break;
            if (packet.discontinuity) {
                ++glitches;
                if (glitch_is_reported(glitches)) {
                    log::warn("brivet::capture::audio", "audio track {}: {} capture glitches so far", index, glitches);
                }
            }
            // At two channels, 480 frames give 960 floats.
            const std::size_t count = std::size_t{packet.frames} * kAudioChannels;
            // The buffer only ever grows and is reused, so steady capture does not allocate per
            // packet.
            if (samples.size() < count) samples.resize(count);
            // Silent or empty packets still reach the sink as zeros, so their time is covered.
            if (packet.samples == nullptr || packet.silent) {
                std::fill_n(samples.begin(), count, 0.0f);
            } else {
                std::copy_n(packet.samples, count, samples.begin());
            }
            // A negative position is clamped to 0 before it turns unsigned.
            sink.on_packet(index, std::span<const float>(samples.data(), count),
                           static_cast<std::uint64_t>(std::max<std::int64_t>(packet.position, 0)));
        }
    }
}

void audio_thread_main(std::uint64_t index, AudioTarget kind, std::uint32_t pid, std::shared_ptr<AudioSink> sink,
                       std::shared_ptr<platform::AudioSource> source, std::shared_ptr<std::atomic<bool>> stop,
                       Sender<StartReport> started) {
    try {
        auto stream = source->open(kind, pid);
        if (!stream) {
            // The thread returns after reporting the failure, which lets the starter join it.
            started.send(std::make_unique<Error>(std::move(stream.error())));
            return;
        }
        started.send(nullptr);
        // The sender is let go right after the success report, so the capturing thread holds no
        // part of the channel.
        started = Sender<StartReport>();
        capture_audio_loop(index, **stream, *sink, *stop);
    } catch (const std::exception& e) {
        // Nothing escapes a capture thread: the owner's join must return.
        log::error("brivet::capture::audio", "audio track {} stopped: {}", index, e.what());
    }
}

}  // namespace

std::string audio_thread_name(const std::string& track_name) { return thread_name_within_limit("audio-" + track_name); }

Result<CaptureHandle> start_audio_track(std::uint64_t index, std::string name, AudioTarget kind, std::uint32_t pid,
                                        std::shared_ptr<AudioSink> sink,
                                        std::shared_ptr<platform::AudioSource> source) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [tx, rx] = make_channel<StartReport>();
    std::thread thread;
    try {
        thread = start_named_thread(
            audio_thread_name(name), [index, kind, pid, sink, source, stop, tx = std::move(tx)]() mutable {
                audio_thread_main(index, kind, pid, std::move(sink), std::move(source), std::move(stop), std::move(tx));
            });
    } catch (const std::system_error& e) {
        return fail(Error::os(e.code().value()).context("failed to spawn audio thread"));
    }
    // An empty result means the sender was dropped without a report, for example when open threw
    // and the exception was caught.
    auto report = rx.recv();
    if (!report) {
        thread.join();
        return fail("audio thread died during startup");
    }
    if (*report) {
        // The thread ends by itself right after its report.
        thread.join();
        return fail(std::move(**report));
    }
    // The handle now owns the stop flag and the thread, and stops them when destroyed.
    return CaptureHandle(std::move(name), std::move(stop), std::move(thread));
}

// The handle moves in by value; stop sets the flag and joins, and the destructor that follows
// finds no thread left to join.
void stop_audio_track(CaptureHandle handle) { handle.stop(); }

}  // namespace brivet
