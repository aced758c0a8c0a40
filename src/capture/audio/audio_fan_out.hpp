// One audio sink that hands every packet to several, in order: the raw
// rings and the encoders that keep the same sound compressed.
#pragma once

#include <memory>
#include <vector>

#include "capture/audio_types.hpp"

namespace brivet {

class AudioFanOut : public AudioSink {
public:
    explicit AudioFanOut(std::vector<std::shared_ptr<AudioSink>> sinks) : sinks_(std::move(sinks)) {}

    void on_packet(uint64_t index, std::span<const float> samples, uint64_t position) override {
        for (const auto& sink : sinks_) sink->on_packet(index, samples, position);
    }

private:
    std::vector<std::shared_ptr<AudioSink>> sinks_;
};

}  // namespace brivet
