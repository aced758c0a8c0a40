/*
 * Keeps the mixer's timeline. The first fragment's stamp becomes the anchor, and every stamp is
 * turned into a frame index from it. add() sums samples into pending_, which always starts at
 * index emitted_, and records where each stream should continue. drain() takes a ready prefix off
 * pending_, copies it to scratch_ and passes it to the output with its media time.
 */
#include "platform/linux/audio_stream_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/media_ticks.hpp"
#include "platform/audio_source.hpp"

namespace brivet::platform {
namespace {

// Stamps this close to where a stream's previous fragment ended count as
// continuing it (50 ms).
constexpr std::int64_t kContinuityFrames = kAudioSampleRate / 20;

}  // namespace

std::int64_t AudioStreamMixer::frame_index(std::int64_t position) const {
    // Rounds to the nearest frame, so jitter smaller than half a frame does not move the index.
    const double frames = static_cast<double>(position - *anchor_) * kAudioSampleRate / kMediaTicksPerSecond;
    return static_cast<std::int64_t>(std::llround(frames));
}

std::int64_t AudioStreamMixer::position_of(std::int64_t index) const {
    return *anchor_ + index * kMediaTicksPerSecond / kAudioSampleRate;
}

void AudioStreamMixer::add(std::uint32_t stream, const float* samples, std::uint32_t frames, std::int64_t position) {
    if (frames == 0) return;
    if (!anchor_) anchor_ = position;
    std::int64_t index = frame_index(position);
    // A stamp within kContinuityFrames of where the stream should continue is snapped to that
    // place; for example, an expected 960 and a stamped 970 give 960.
    if (auto it = next_.find(stream); it != next_.end() && std::llabs(index - it->second) <= kContinuityFrames) {
        index = it->second;
    }
    next_[stream] = index + frames;
    // After a quiet spell emitted_ jumps forward to the new fragment, so the gap is never handed
    // out as silence.
    if (pending_.empty() && index > emitted_) emitted_ = index;       // after a quiet spell: no silence block
    std::int64_t skip = std::max<std::int64_t>(0, emitted_ - index);  // already handed out: too late
    // A fragment that falls wholly before emitted_ was too late and is dropped, though it still
    // moved the stream's next index.
    if (skip >= frames) return;
    const std::int64_t start = index + skip - emitted_;
    const std::size_t needed = static_cast<std::size_t>((index + frames - emitted_) * kAudioChannels);
    if (pending_.size() < needed) pending_.resize(needed, 0.0f);
    // Null samples still grow pending_ with zeros, so silence counts as covering that time for the
    // other streams.
    if (!samples) return;
    for (std::int64_t f = skip; f < frames; ++f) {
        const std::size_t at = static_cast<std::size_t>((start + f - skip) * kAudioChannels);
        pending_[at] += samples[f * kAudioChannels];
        pending_[at + 1] += samples[f * kAudioChannels + 1];
    }
}

void AudioStreamMixer::remove(std::uint32_t stream) { next_.erase(stream); }

void AudioStreamMixer::drain(std::int64_t now, const Output& out) {
    if (!anchor_ || pending_.empty()) return;
    const std::int64_t available = emitted_ + static_cast<std::int64_t>(pending_.size() / kAudioChannels);
    // Anything older than now minus the hold time is ready even if some stream has not covered it
    // yet.
    std::int64_t ready = frame_index(now - hold_);
    if (!next_.empty()) {
        std::int64_t covered = available;
        for (const auto& [stream, next] : next_) covered = std::min(covered, next);
        // Otherwise output runs up to the lowest next index among live streams, capped at what is
        // buffered.
        ready = std::max(ready, covered);
    } else {
        // With no live streams left, everything buffered goes out.
        ready = available;
    }
    ready = std::min(ready, available);
    if (ready <= emitted_) return;
    const std::size_t count = static_cast<std::size_t>((ready - emitted_) * kAudioChannels);
    scratch_.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    const std::int64_t first = emitted_;
    emitted_ = ready;
    out(scratch_.data(), static_cast<std::uint32_t>(ready - first), position_of(first));
}

}  // namespace brivet::platform
