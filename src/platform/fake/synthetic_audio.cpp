/*
 * Plays a steady sine tone as an AudioStream, paced by the media clock. Each ToneStream keeps the
 * media time at which it was opened and a count of the frames it has produced, so a packet's stamp
 * is that start plus the produced frames turned into ticks. A packet is handed out only once media
 * time has passed its end. wait() sleeps until then or until the timeout, and next_packet() fills
 * one reused buffer and returns a view of it.
 */
#include "platform/fake/synthetic_audio.hpp"

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/media_clock.hpp"

namespace brivet::platform {

namespace {

constexpr std::uint32_t kPacketFrames = 480;  // 10 ms

class ToneStream : public AudioStream {
public:
    explicit ToneStream(double hz) : hz_(hz), start_(media_now()), samples_(kPacketFrames * kAudioChannels) {}

    bool wait(std::chrono::milliseconds timeout) override {
        const std::int64_t due = next_position();
        const std::int64_t now = media_now();
        if (due + packet_ticks() <= now) return true;
        // The timeout in milliseconds is turned into 100 ns ticks (1 ms = 10'000 ticks), and the
        // sleep turns ticks back into nanoseconds.
        const std::int64_t wait_ticks = std::min<std::int64_t>(due + packet_ticks() - now, timeout.count() * 10'000);
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait_ticks * 100));
        // Checks again after waking, so this answers false when the timeout ran out before the
        // packet was due.
        return next_position() + packet_ticks() <= media_now();
    }

    Result<std::optional<AudioPacket>> next_packet() override {
        const std::int64_t pos = next_position();
        if (pos + packet_ticks() > media_now()) return std::optional<AudioPacket>{};
        for (std::uint32_t i = 0; i < kPacketFrames; ++i) {
            // Time runs from the total frame count, so the wave's phase carries on across packets
            // with no jump at packet edges.
            const double t = static_cast<double>(frames_ + i) / kAudioSampleRate;
            const float v = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * hz_ * t));
            samples_[2 * i] = v;
            samples_[2 * i + 1] = v;
        }
        frames_ += kPacketFrames;
        // The packet points into samples_, which the next call overwrites; callers must be done
        // with it by then.
        return std::optional<AudioPacket>{AudioPacket{samples_.data(), kPacketFrames, pos, false, false}};
    }

private:
    static std::int64_t packet_ticks() { return std::int64_t{kPacketFrames} * kMediaTicksPerSecond / kAudioSampleRate; }
    std::int64_t next_position() const {
        return start_ + static_cast<std::int64_t>(frames_) * kMediaTicksPerSecond / kAudioSampleRate;
    }

    double hz_;
    std::int64_t start_;
    std::uint64_t frames_ = 0;
    std::vector<float> samples_;
};

}  // namespace

Result<std::unique_ptr<AudioStream>> SyntheticAudioSource::open(AudioTarget target, std::uint32_t) {
    auto it = tones_.find(target);
    // Targets without an entry in tones_ play 440 Hz; the pid argument is ignored.
    return std::unique_ptr<AudioStream>(std::make_unique<ToneStream>(it == tones_.end() ? 440.0 : it->second));
}

}  // namespace brivet::platform
