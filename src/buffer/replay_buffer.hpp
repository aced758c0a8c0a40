// The in-memory store of the encoded picture: access units grouped into GOPs
// (a key frame and the frames after it), bounded by a span of media time and
// by a packet count, with the newest parameter sets kept aside.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "buffer/packet.hpp"
#include "buffer/sound_reach.hpp"

namespace brivet {

struct Gop {
    std::vector<PacketRef> packets;  // push order, never empty
    int64_t start_pts = 0;
    int64_t end_pts = 0;
    uint64_t bytes = 0;
};

struct ReplayBuffer {
    std::deque<Gop> gops;  // oldest first
    std::optional<Bytes> stream_headers;
    int64_t max_duration = 0;  // media ticks
    uint64_t max_packets = 0;
    uint64_t packet_count = 0;
    uint64_t total_bytes = 0;
    // The earliest picture time a save may still cut sound for: the start of
    // the oldest GOP held just before the latest eviction (a save that took
    // its snapshot then may still be cutting its sound), or of the oldest GOP
    // while none was evicted; none before the first packet.
    std::optional<int64_t> sound_needed_from;
};

// An empty buffer with the limits the settings give: buffer_secs of picture
// and D + D/4 packets, D = buffer_secs * max(fps, 1).
ReplayBuffer make_replay_buffer(uint32_t buffer_secs, uint32_t fps);

// The longest span of capture time such a buffer holds while the encoder
// keeps every frame, in whole seconds: its length, the oldest group of
// pictures (which stays until the groups after it cover the length) and the
// last picture's frame interval. Sound kept for clips reaches at least this
// far back, and further where the pictures' times ask for it (SoundReach).
uint32_t longest_buffered_secs(uint32_t buffer_secs, uint32_t keyframe_interval_secs);

// What a save works from: references to every buffered packet, oldest first.
struct BufferSnapshot {
    std::vector<PacketRef> packets;
    int64_t first_pts = 0;  // start of the oldest GOP; 0 when empty
    std::optional<Bytes> stream_headers;
};

void push_packet(ReplayBuffer& buffer, Packet packet);
BufferSnapshot snapshot_buffer(const ReplayBuffer& buffer);

struct BufferStats {
    double seconds = 0.0;
    double megabytes = 0.0;
};

// The span and size of what the buffer holds.
BufferStats buffer_stats(const ReplayBuffer& buffer);

// The buffer behind its one lock, shared by the pacer, saves and status;
// each operation holds the lock for its own duration only.
class SharedReplayBuffer {
public:
    explicit SharedReplayBuffer(ReplayBuffer b) : buffer_(std::move(b)) {}

    // How far back the sound must reach for what the buffer holds; kept up
    // to date by push.
    std::shared_ptr<const SoundReach> sound_reach() const { return reach_; }

    void push(Packet packet);
    BufferSnapshot snapshot() const;
    BufferStats stats() const;
    // Packets pushed and still held.
    uint64_t packet_count() const;

private:
    mutable std::mutex mutex_;
    ReplayBuffer buffer_;
    std::shared_ptr<SoundReach> reach_ = std::make_shared<SoundReach>();
};

}  // namespace brivet
