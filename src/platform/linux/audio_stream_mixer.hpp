// Lines up sound fragments from several streams on media time and adds them
// into one stream. A fragment continues its stream's previous fragment unless
// its own time stamp says otherwise by more than a small tolerance, so jitter
// in the stamps never opens gaps or overlaps. Mixed sound is handed out as
// soon as every stream has covered it, or once it is older than a hold time
// (a stream that stops delivering does not hold the others back).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace brivet::platform {

class AudioStreamMixer {
public:
    // Called with interleaved stereo frames and the media time of the first.
    using Output = std::function<void(const float* samples, std::uint32_t frames, std::int64_t position)>;

    explicit AudioStreamMixer(std::int64_t hold_100ns = 1'000'000) : hold_(hold_100ns) {}

    // Adds `frames` stereo frames of stream `stream` whose first frame was
    // captured at `position`; null samples stand for silence.
    void add(std::uint32_t stream, const float* samples, std::uint32_t frames, std::int64_t position);
    // The stream ended; it no longer holds the output back.
    void remove(std::uint32_t stream);
    // Hands out what is ready at media time `now`.
    void drain(std::int64_t now, const Output& out);

private:
    std::int64_t frame_index(std::int64_t position) const;
    std::int64_t position_of(std::int64_t index) const;

    std::int64_t hold_;
    std::optional<std::int64_t> anchor_;          // media time of frame index 0
    std::int64_t emitted_ = 0;                    // index of the first frame not handed out
    std::deque<float> pending_;                   // frames from emitted_ on, interleaved
    std::map<std::uint32_t, std::int64_t> next_;  // per stream: index of its next frame
    std::vector<float> scratch_;
};

}  // namespace brivet::platform
