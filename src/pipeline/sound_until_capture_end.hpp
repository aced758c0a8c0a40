// The sound of the tracks, passed on only while there are pictures to go
// with it. Once the screen capture has ended for good, newer sound would
// push the sound of the last pictures out of the kept window, and every
// later save would pair those pictures with silence; so the sound stops with
// the pictures and what is kept stays as it was.
#pragma once

#include <memory>
#include <utility>

#include "base/media_ticks.hpp"
#include "capture/audio_types.hpp"
#include "pipeline/capture_end.hpp"

namespace brivet {

class SoundUntilCaptureEnd : public AudioSink {
public:
    SoundUntilCaptureEnd(std::shared_ptr<AudioSink> inner, std::shared_ptr<const CaptureEnd> end)
        : inner_(std::move(inner)), end_(std::move(end)) {}

    // Sound captured before the end (and a second after, which covers the
    // last picture's frame interval) still arrives: the sound server hands
    // it over a little later than it was captured.
    void on_packet(uint64_t index, std::span<const float> samples, uint64_t position) override {
        if (const auto at = end_->ended_at(); at && static_cast<int64_t>(position) >= *at + kMediaTicksPerSecond)
            return;
        inner_->on_packet(index, samples, position);
    }

private:
    std::shared_ptr<AudioSink> inner_;
    std::shared_ptr<const CaptureEnd> end_;
};

}  // namespace brivet
