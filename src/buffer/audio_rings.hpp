// The recent sound of every audio track, one ring per track spec, and the
// cut of a ring to a clip's time window.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "buffer/sound_reach.hpp"
#include "capture/audio_types.hpp"

namespace brivet {

struct AudioChunk {
    std::vector<float> samples;  // interleaved
    int64_t pos = 0;             // media time of the first frame
};

struct AudioRing {
    std::deque<AudioChunk> chunks;  // push order, oldest first
    // Media ticks kept behind the newest chunk at least (and a second more);
    // the pictures' times may ask for more.
    int64_t max_age = 0;
    uint64_t channels = kAudioChannels;
    uint32_t rate = kAudioSampleRate;
};

// A ring behind its own mutex.
struct GuardedAudioRing {
    std::mutex mutex;
    AudioRing ring;
};

// One ring per track spec, in spec order, fixed in length once made. It is
// the sink of every capture thread; the ring at index i belongs to spec i
// whether or not that track started.
class AudioRings : public AudioSink {
public:
    // Each ring keeps `kept_secs` of sound (and a second more), and with a
    // `reach` also the sound back to the time it gives.
    AudioRings(size_t count, uint32_t kept_secs, std::shared_ptr<const SoundReach> reach = nullptr);

    size_t size() const { return rings_.size(); }
    GuardedAudioRing& at(size_t index) { return *rings_[index]; }

    // push_audio_packet: an index beyond the rings is ignored.
    void on_packet(uint64_t index, std::span<const float> samples, uint64_t position) override;

private:
    std::vector<std::unique_ptr<GuardedAudioRing>> rings_;
    int64_t max_age_ = 0;
    std::shared_ptr<const SoundReach> reach_;
};

std::shared_ptr<AudioRings> make_audio_rings(const std::vector<TrackSpec>& specs, uint32_t kept_secs,
                                             std::shared_ptr<const SoundReach> reach = nullptr);

// The caller holds the ring's mutex for these two.
// Appends the chunk and lets go of chunks older than `max_age` and a second
// behind it, except those that still reach `needed_from`.
void push_audio_chunk(AudioRing& ring, std::span<const float> samples, int64_t pos,
                      std::optional<int64_t> needed_from = std::nullopt);
// Exactly round((end - start) / 1 s * rate) frames of the window; what no
// chunk covers is silence; chunks within 2 ms of the previous one are joined.
std::vector<float> extract_audio_window(const AudioRing& ring, int64_t start, int64_t end);

// A track's sound cut to a clip's window.
struct AudioTrack {
    std::string name;
    std::vector<float> samples;  // interleaved, frames * channels long
    uint32_t sample_rate = kAudioSampleRate;
    uint16_t channels = kAudioChannels;
};

// A track that started, with the index of the spec (and ring) it came from.
struct StartedTrack {
    std::string name;
    size_t spec_index = 0;
};

// One AudioTrack per started track, in list order, each cut from its own
// ring; the ring locks are taken one at a time.
std::vector<AudioTrack> collect_audio_tracks(const std::vector<StartedTrack>& tracks, AudioRings& rings, int64_t start,
                                             int64_t end);

}  // namespace brivet
