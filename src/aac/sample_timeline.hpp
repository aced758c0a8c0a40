// One track's sound as an unbroken run of sample frames counted from a fixed
// media time, for an encoder that sees no time stamps: each captured chunk
// lands where its own time puts it, a gap becomes silence and what a chunk
// repeats of sound already placed is dropped. Chunks within 2 ms of where
// the run has got to are joined to it, so clock jitter leaves no clicks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brivet {

class SampleTimeline {
public:
    // `origin`: the media time (100 ns ticks) of frame 0.
    SampleTimeline(int64_t origin, uint32_t rate, uint32_t channels);

    // Appends to `out` (interleaved) what the chunk at media time `pos` adds
    // to the run.
    void place(std::span<const float> samples, int64_t pos, std::vector<float>& out);
    // Appends silence to `out` until the run reaches `frame`.
    void pad_to(int64_t frame, std::vector<float>& out);

    // Frames in the run so far.
    int64_t frames() const { return frames_; }
    // The frame at media time `t` (rounded to the nearest frame).
    int64_t frame_at(int64_t t) const;
    // The media time of frame `frame` (rounded down to a tick).
    int64_t time_at(int64_t frame) const;

private:
    int64_t origin_;
    uint32_t rate_;
    uint32_t channels_;
    int64_t frames_ = 0;
};

}  // namespace brivet
