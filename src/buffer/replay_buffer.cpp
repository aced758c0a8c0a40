/*
 * Groups pushed access units into GOPs that begin at key frames, and evicts the oldest GOP once
 * the groups after it cover max_duration or the packet count is over its limit. Each push also
 * keeps the newest SPS and PPS and moves sound_needed_from forward. SharedReplayBuffer wraps all
 * of this behind one lock and publishes sound_needed_from to its SoundReach for the sound rings. A
 * snapshot copies only PacketRefs, so a save shares the packets and writes them without holding
 * the lock.
 */
#include "buffer/replay_buffer.hpp"

#include <algorithm>
#include <memory>

#include "base/media_ticks.hpp"
#include "buffer/stream_headers.hpp"

namespace brivet {

ReplayBuffer make_replay_buffer(uint32_t buffer_secs, uint32_t fps) {
    ReplayBuffer b;
    // Computed in 64 bits so large buffer lengths cannot overflow.
    b.max_duration = static_cast<int64_t>(uint64_t{buffer_secs} * kMediaTicksPerSecond);
    const uint64_t d = uint64_t{buffer_secs} * std::max<uint64_t>(fps, 1);
    // A quarter of headroom over the nominal frame count: 30 s at 60 fps gives 1800 and a limit of
    // 2250.
    b.max_packets = d + d / 4;
    return b;
}

uint32_t longest_buffered_secs(uint32_t buffer_secs, uint32_t keyframe_interval_secs) {
    // A group is keyframe_interval_secs of frames; the frame interval after
    // the last picture is under a second.
    return buffer_secs + std::max<uint32_t>(keyframe_interval_secs, 1) + 1;
}

void push_packet(ReplayBuffer& b, Packet packet) {
    // Headers are replaced only by a packet that carries both an SPS and a PPS; other packets
    // leave them as they are.
    if (auto headers = extract_stream_headers(packet.data)) b.stream_headers = std::move(*headers);

    const uint64_t size = packet.data.size();
    const int64_t pts = packet.pts;
    const bool key = packet.keyframe;
    auto ref = std::make_shared<const Packet>(std::move(packet));

    // The very first packet opens a GOP even when it is not a key frame, so there is always a
    // newest GOP to append to.
    if (b.gops.empty() || key) {
        // Set once, at the first packet; after that only an eviction moves it.
        if (!b.sound_needed_from) b.sound_needed_from = pts;
        b.gops.push_back(Gop{{std::move(ref)}, pts, pts, size});
    } else {
        Gop& newest = b.gops.back();
        newest.packets.push_back(std::move(ref));
        newest.end_pts = pts;
        newest.bytes += size;
    }
    b.packet_count += 1;
    b.total_bytes += size;

    // The oldest GOP goes only when the ones after it already cover the span
    // (or the count is over); the newest GOP always stays.
    bool evicted = false;
    while (b.gops.size() > 1) {
        // The span is measured from the second GOP, so the oldest goes only if what remains still
        // covers max_duration: with 30 s, GOPs at 0 s and 2 s and the newest ending at 32 s, 32 -
        // 2 = 30 and the GOP at 0 s is dropped.
        const bool span_full = b.gops.back().end_pts - b.gops[1].start_pts >= b.max_duration;
        const bool too_many = b.packet_count > b.max_packets;
        if (!span_full && !too_many) break;
        // The first GOP evicted in this push gives the time, so a save that took its snapshot just
        // before may still cut sound for it.
        if (!evicted) b.sound_needed_from = b.gops.front().start_pts;
        evicted = true;
        b.packet_count -= b.gops.front().packets.size();
        b.total_bytes -= b.gops.front().bytes;
        b.gops.pop_front();
    }
}

BufferSnapshot snapshot_buffer(const ReplayBuffer& b) {
    BufferSnapshot s;
    s.packets.reserve(b.packet_count);
    for (const Gop& g : b.gops) s.packets.insert(s.packets.end(), g.packets.begin(), g.packets.end());
    s.first_pts = b.gops.empty() ? 0 : b.gops.front().start_pts;
    s.stream_headers = b.stream_headers;
    return s;
}

BufferStats buffer_stats(const ReplayBuffer& b) {
    BufferStats st;
    if (!b.gops.empty()) {
        st.seconds = static_cast<double>(b.gops.back().end_pts - b.gops.front().start_pts) /
                     static_cast<double>(kMediaTicksPerSecond);
    }
    st.megabytes = static_cast<double>(b.total_bytes) / 1'000'000.0;
    return st;
}

void SharedReplayBuffer::push(Packet packet) {
    std::lock_guard lock(mutex_);
    push_packet(buffer_, std::move(packet));
    // This is done under the buffer's lock, and push always leaves a GOP, so back() is valid.
    if (buffer_.sound_needed_from) reach_->set(*buffer_.sound_needed_from, buffer_.gops.back().end_pts);
}

BufferSnapshot SharedReplayBuffer::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_buffer(buffer_);
}

BufferStats SharedReplayBuffer::stats() const {
    std::lock_guard lock(mutex_);
    return buffer_stats(buffer_);
}

uint64_t SharedReplayBuffer::packet_count() const {
    std::lock_guard lock(mutex_);
    return buffer_.packet_count;
}

}  // namespace brivet
