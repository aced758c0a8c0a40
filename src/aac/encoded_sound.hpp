// The sound of a recording kept as AAC while it is captured, so that a save
// copies packets instead of encoding minutes of sound while the user waits.
//
// Every stream is a set of tracks: a track on its own, or the sum of several
// (the clip's mix, at unit gain). Each track's chunks are laid on one shared
// timeline of sample frames (see SampleTimeline), each stream is fed by one
// ffmpeg, and one thread ("aac-encode") moves the bytes. A track that goes
// quiet (an application stream that stops delivering) is padded with
// silence once the others are two seconds ahead, so a mix never stalls on
// it. On a busy machine an encoder may get no time for a while: its sound
// waits, and it catches up later. A stream whose waiting sound grows past
// the kept length and a margin drops that backlog and starts a new encoder
// at the live edge; saves encode its sound from the raw sound until the new
// encoder's packets cover their window again. A stream whose encoder fails
// stops, and saves then always encode it from the raw sound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "aac/aac_packet_ring.hpp"
#include "aac/aac_stream_encoder.hpp"
#include "aac/sample_timeline.hpp"
#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "buffer/sound_reach.hpp"
#include "capture/audio_types.hpp"

namespace brivet {

class EncodedSound : public AudioSink {
public:
    // `track_count`: the track indices on_packet will see; each stream keeps
    // `kept_secs` of sound and a few seconds more, and with a `reach` also
    // the sound back to the time it gives, while pictures come (up to twice
    // as much; beyond that saves encode it from the raw sound).
    EncodedSound(size_t track_count, uint32_t kept_secs, std::shared_ptr<const SoundReach> reach = nullptr);
    ~EncodedSound() override;
    EncodedSound(const EncodedSound&) = delete;
    EncodedSound& operator=(const EncodedSound&) = delete;

    // Starts one encoder per distinct set of track indices. A stream whose
    // encoder does not start is left out (and logged); fails only when the
    // thread cannot start. Sound that arrives before start is ignored.
    // `pictures_since`: the media time the picture capture started, when it
    // is known; the kept sound reaches back to it (in silence where no sound
    // came yet), so a clip of the first pictures still finds its sound here
    // when the sound server is slow to deliver.
    Result<void> start(std::vector<std::vector<size_t>> streams, std::optional<int64_t> pictures_since = std::nullopt);

    void on_packet(uint64_t index, std::span<const float> samples, uint64_t position) override;

    // The stream of exactly the tracks `members` for the media time window
    // [start, end): waits (a short while) for the tracks' sound to pass the
    // window's end, pads with silence those that do not deliver, then waits
    // for the encoder while it makes progress towards the window's end. None
    // when there is no such stream, it stopped, or it no longer (or not yet)
    // holds the window.
    std::optional<AacCut> cut(std::vector<size_t> members, int64_t start, int64_t end);

    // Waits until every stream has encoded the sound placed so far, as far as
    // its encoder's delay allows; false when `limit` passed first.
    bool wait_caught_up(std::chrono::milliseconds limit);

private:
    struct Stream {
        std::vector<size_t> members;                    // sorted track indices
        std::vector<std::vector<float>> member_queues;  // placed sound not yet summed
        std::optional<AacStreamEncoder> encoder;
        // The timeline frame the encoder's first input frame lies at.
        int64_t base_frame = 0;
        // The encoder fell too far behind: run() replaces it, and sound
        // waits in member_queues meanwhile.
        bool restarting = false;
        bool failed = false;
    };
    struct Track {
        std::optional<SampleTimeline> timeline;
        std::vector<std::pair<size_t, size_t>> feeds;  // (stream, member slot)
    };

    void deliver(size_t track, const std::vector<float>& placed);
    void drain(Stream& stream);
    void pad_track(size_t track, int64_t frame);
    void stop_stream(Stream& stream, const Error& why);
    void restart_stream(Stream& stream);
    // Replaces the encoders of restarting streams; called by run() with the
    // lock held, which it lets go while a new encoder starts.
    void replace_encoders(std::unique_lock<std::mutex>& lock);
    bool caught_up(const Stream& stream) const;
    // Tells the stream's packet ring how far back the pictures need sound.
    void keep_reach(Stream& stream);
    void wake();
    void run();

    size_t ring_packets_;
    int64_t kept_ticks_;
    std::shared_ptr<const SoundReach> reach_;
    size_t max_queued_bytes_;
    std::mutex mutex_;
    std::condition_variable progress_;
    std::vector<Track> tracks_;
    std::vector<Stream> streams_;
    bool started_ = false;
    std::optional<int64_t> pictures_since_;
    bool timelines_made_ = false;
    std::vector<float> placed_;
    std::vector<float> summed_;
    UniqueFd wake_fd_;
    std::atomic<bool> stopping_{false};
    std::thread loop_;
};

}  // namespace brivet
