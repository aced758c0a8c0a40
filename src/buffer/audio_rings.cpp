/*
 * Keeps one mutex-guarded ring of interleaved sound chunks per track spec; capture threads feed it
 * through on_packet and saves read it through collect_audio_tracks. Each push appends a copy of
 * the packet, then drops chunks from the front while they are older than max_age plus a second,
 * unless the SoundReach says the pictures still need them. A cut lays each chunk onto a
 * zero-filled window at the frame offset its media time gives, and joins chunks that nearly touch
 * so timing jitter leaves no gap or overlap. Each call locks one ring at a time.
 */
#include "buffer/audio_rings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/media_ticks.hpp"

namespace brivet {

// The seconds are widened to 64 bits before the multiply, so a long keep time cannot overflow.
AudioRings::AudioRings(size_t count, uint32_t kept_secs, std::shared_ptr<const SoundReach> reach)
    : max_age_(static_cast<int64_t>(kept_secs) * kMediaTicksPerSecond), reach_(std::move(reach)) {
    rings_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Each ring sits behind a unique_ptr because a mutex cannot be moved, and this keeps the
        // references handed out by at() stable.
        auto r = std::make_unique<GuardedAudioRing>();
        r->ring.max_age = max_age_;
        rings_.push_back(std::move(r));
    }
}

void AudioRings::on_packet(uint64_t index, std::span<const float> samples, uint64_t position) {
    if (index >= rings_.size()) return;
    GuardedAudioRing& g = *rings_[index];
    // The reach is read before the ring's lock is taken, since its loads are atomic; with no
    // reach, only the age rule trims.
    const std::optional<int64_t> needed_from =
        reach_ ? reach_->since(static_cast<int64_t>(position), max_age_) : std::nullopt;
    std::lock_guard lock(g.mutex);
    push_audio_chunk(g.ring, samples, static_cast<int64_t>(position), needed_from);
}

std::shared_ptr<AudioRings> make_audio_rings(const std::vector<TrackSpec>& specs, uint32_t kept_secs,
                                             std::shared_ptr<const SoundReach> reach) {
    return std::make_shared<AudioRings>(specs.size(), kept_secs, std::move(reach));
}

void push_audio_chunk(AudioRing& ring, std::span<const float> samples, int64_t pos,
                      std::optional<int64_t> needed_from) {
    // The samples are copied because the span's storage belongs to the caller.
    ring.chunks.push_back(AudioChunk{std::vector<float>(samples.begin(), samples.end()), pos});
    // Keep max_age plus one second behind the chunk just pushed, and what the
    // pictures still need.
    const int64_t limit = ring.max_age + kMediaTicksPerSecond;
    const auto rate = static_cast<int64_t>(ring.rate);
    // A channel count of zero is treated as one so the frame count below never divides by zero.
    const auto channels = static_cast<int64_t>(std::max<uint64_t>(ring.channels, 1));
    while (!ring.chunks.empty()) {
        const AudioChunk& front = ring.chunks.front();
        // Age runs from the newest chunk's start to the oldest chunk's start: with max_age at 30 s
        // the limit is 31 s, so a chunk at 0 goes once one past 31 s arrives.
        const int64_t age = pos - front.pos;
        if (age <= limit) break;
        // The end is found from the frame count: 960 samples at two channels and 48000 Hz is 480
        // frames, a hundredth of kMediaTicksPerSecond after front.pos.
        const int64_t end =
            front.pos + static_cast<int64_t>(front.samples.size()) / channels * kMediaTicksPerSecond / rate;
        // Trimming stops at the first chunk whose sound still reaches past needed_from, which also
        // keeps every newer chunk behind it.
        if (needed_from && end > *needed_from) break;
        ring.chunks.pop_front();
    }
}

std::vector<float> extract_audio_window(const AudioRing& ring, int64_t start, int64_t end) {
    const int64_t rate = ring.rate;
    const uint64_t channels = ring.channels;
    const double ticks = static_cast<double>(kMediaTicksPerSecond);

    // For a 2 s window at 48000 Hz this is 96000 frames; a window with end before start gives
    // none.
    double frames_f = std::round(static_cast<double>(end - start) / ticks * static_cast<double>(rate));
    const int64_t frames = frames_f < 0 ? 0 : static_cast<int64_t>(frames_f);
    std::vector<float> out(static_cast<size_t>(frames) * channels, 0.0f);

    // Two milliseconds in frames: 96 at 48000 Hz.
    const int64_t tolerance = rate / 500;
    int64_t prev_end = 0;
    bool placed = false;
    for (const AudioChunk& chunk : ring.chunks) {
        // A chunk holding less than one whole frame is skipped.
        if (chunk.samples.size() < channels) continue;
        const int64_t count = static_cast<int64_t>(chunk.samples.size() / channels);
        const int64_t duration = count * kMediaTicksPerSecond / rate;
        // Only chunks that overlap [start, end) are placed.
        if (!(chunk.pos < end && chunk.pos + duration > start)) continue;
        // w is the chunk's first frame within the window and is negative when the chunk starts
        // before the window.
        int64_t w = static_cast<int64_t>(
            std::round(static_cast<double>(chunk.pos - start) / ticks * static_cast<double>(rate)));
        // A chunk that starts within the tolerance of where the previous one ended is moved to
        // follow it exactly: with prev_end 1000 and w 1040 at 48000 Hz, w becomes 1000.
        if (placed && std::llabs(w - prev_end) <= tolerance) w = prev_end;
        prev_end = w + count;
        placed = true;
        // Only the frames that land inside the window; later chunks win.
        const int64_t first = std::max<int64_t>(0, -w);
        const int64_t last = std::min<int64_t>(count, frames - w);
        for (int64_t i = first; i < last; ++i) {
            const size_t dst = static_cast<size_t>(w + i) * channels;
            const size_t src = static_cast<size_t>(i) * channels;
            for (uint64_t c = 0; c < channels; ++c) out[dst + c] = chunk.samples[src + c];
        }
    }
    return out;
}

// A track whose spec index has no ring still gets an entry, with its name and no samples.
std::vector<AudioTrack> collect_audio_tracks(const std::vector<StartedTrack>& tracks, AudioRings& rings, int64_t start,
                                             int64_t end) {
    std::vector<AudioTrack> out;
    out.reserve(tracks.size());
    for (const StartedTrack& t : tracks) {
        AudioTrack track;
        track.name = t.name;
        if (t.spec_index < rings.size()) {
            GuardedAudioRing& g = rings.at(t.spec_index);
            std::lock_guard lock(g.mutex);
            track.samples = extract_audio_window(g.ring, start, end);
        }
        out.push_back(std::move(track));
    }
    return out;
}

}  // namespace brivet
