/*
 * Keeps one track's run of frames and the mapping between media ticks and frame numbers. place()
 * rounds a chunk's time to a frame, snaps that frame to the run's end when it is close, fills a
 * gap with silence through pad_to(), and appends only the frames past the end. frames_ is the only
 * state, and it never shrinks.
 */
#include "aac/sample_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/media_ticks.hpp"

namespace brivet {

SampleTimeline::SampleTimeline(int64_t origin, uint32_t rate, uint32_t channels)
    : origin_(origin), rate_(rate), channels_(std::max<uint32_t>(channels, 1)) {}

int64_t SampleTimeline::frame_at(int64_t t) const {
    return static_cast<int64_t>(
        std::llround(static_cast<double>(t - origin_) / static_cast<double>(kMediaTicksPerSecond) * rate_));
}

int64_t SampleTimeline::time_at(int64_t frame) const { return origin_ + frame * kMediaTicksPerSecond / rate_; }

void SampleTimeline::pad_to(int64_t frame, std::vector<float>& out) {
    if (frame <= frames_) return;
    out.insert(out.end(), static_cast<size_t>(frame - frames_) * channels_, 0.0f);
    frames_ = frame;
}

void SampleTimeline::place(std::span<const float> samples, int64_t pos, std::vector<float>& out) {
    const int64_t count = static_cast<int64_t>(samples.size() / channels_);
    if (count == 0) return;
    int64_t at = frame_at(pos);
    // This is 2 ms of frames, for example 96 at 48000 Hz, and it is 0 below 500 Hz.
    const int64_t tolerance = rate_ / 500;
    if (std::llabs(at - frames_) <= tolerance) at = frames_;
    pad_to(at, out);
    // A chunk starting before the run's end overlaps it. For example at = 900, frames_ = 1000 and
    // count = 256 give skip 100, so 156 frames are appended.
    const int64_t skip = std::min(count, frames_ - at);  // already placed
    if (skip >= count) return;
    out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(skip * channels_),
               samples.begin() + static_cast<std::ptrdiff_t>(count * channels_));
    frames_ += count - skip;
}

}  // namespace brivet
