#include "buffer/replay_buffer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brivet {
namespace {

constexpr int64_t kSec = 10'000'000;

Packet pkt(int64_t pts, bool key, Bytes data = {0, 0, 0, 1, 0x41, 0xAA}) { return Packet{std::move(data), pts, key}; }

ReplayBuffer buffer_with(int64_t max_duration, uint64_t max_packets) {
    ReplayBuffer b;
    b.max_duration = max_duration;
    b.max_packets = max_packets;
    return b;
}

TEST(ReplayBuffer, LimitsFromSettings) {
    auto b = make_replay_buffer(120, 60);
    EXPECT_EQ(b.max_duration, 1'200'000'000);
    EXPECT_EQ(b.max_packets, 9'000u);
    auto z = make_replay_buffer(10, 0);  // fps 0 counts as 1
    EXPECT_EQ(z.max_packets, 12u);
}

TEST(ReplayBuffer, FirstPacketStartsGopEvenWhenNotKey) {
    auto b = buffer_with(10 * kSec, 1000);
    push_packet(b, pkt(0, false));
    push_packet(b, pkt(1, false));
    ASSERT_EQ(b.gops.size(), 1u);
    EXPECT_EQ(b.gops[0].packets.size(), 2u);
    EXPECT_EQ(b.gops[0].end_pts, 1);
    EXPECT_EQ(b.packet_count, 2u);
    EXPECT_EQ(b.total_bytes, 12u);
}

TEST(ReplayBuffer, EveryKeyframeStartsGop) {
    auto b = buffer_with(10 * kSec, 1000);
    push_packet(b, pkt(0, true));
    push_packet(b, pkt(1, true));
    push_packet(b, pkt(2, false));
    ASSERT_EQ(b.gops.size(), 2u);
    EXPECT_EQ(b.gops[0].packets.size(), 1u);
    EXPECT_EQ(b.gops[1].packets.size(), 2u);
}

TEST(ReplayBuffer, EvictsBySpanFromSecondOldestGop) {
    auto b = buffer_with(10 * kSec, 1000);
    // GOPs of 2 s starting at 0, 2, 4, ... ; one packet per second.
    for (int64_t s = 0; s < 12; ++s) push_packet(b, pkt(s * kSec, s % 2 == 0));
    EXPECT_EQ(b.gops.front().start_pts, 0);
    push_packet(b, pkt(12 * kSec, true));
    EXPECT_EQ(b.gops.front().start_pts, 2 * kSec);
    EXPECT_EQ(b.gops.back().end_pts, 12 * kSec);
    EXPECT_EQ(b.packet_count, 11u);
}

// A save that took its snapshot before the latest eviction may still be
// cutting the sound of the group that went: the sound is needed from the
// oldest group held before it.
TEST(ReplayBuffer, SoundIsNeededFromTheOldestGroupHeldBeforeTheLatestEviction) {
    SharedReplayBuffer shared(buffer_with(4 * kSec, 1000));
    auto b = buffer_with(4 * kSec, 1000);
    EXPECT_FALSE(shared.sound_reach()->since(0, kSec));
    // GOPs of 3 s at 1, 4, 7, 10, ...; one packet per second.
    std::vector<std::optional<int64_t>> needed;
    for (int64_t s = 1; s <= 11; ++s) {
        const Packet p = pkt(s * kSec, (s - 1) % 3 == 0);
        push_packet(b, p);
        shared.push(p);
        needed.push_back(b.sound_needed_from);
        // Published with the newest picture's time: sound at that time finds it.
        EXPECT_EQ(shared.sound_reach()->since(s * kSec, 0), b.sound_needed_from) << s;
        EXPECT_FALSE(shared.sound_reach()->since(s * kSec + 1, 0)) << s;
    }
    // The GOP at 1 s goes with the packet at 8 s, the one at 4 s with 11 s.
    const std::vector<std::optional<int64_t>> want = {kSec, kSec, kSec, kSec, kSec,    kSec,
                                                      kSec, kSec, kSec, kSec, 4 * kSec};
    EXPECT_EQ(needed, want);
    EXPECT_EQ(b.gops.front().start_pts, 7 * kSec);
}

TEST(ReplayBuffer, SingleLongGopStaysWhole) {
    auto b = buffer_with(10 * kSec, 1000);
    push_packet(b, pkt(0, true));
    for (int64_t s = 1; s <= 30; ++s) push_packet(b, pkt(s * kSec, false));
    EXPECT_EQ(b.gops.size(), 1u);
    EXPECT_EQ(b.packet_count, 31u);
}

TEST(ReplayBuffer, IdleScreenEvictsByCount) {
    auto b = buffer_with(10 * kSec, 5);
    for (int i = 0; i < 6; ++i) push_packet(b, pkt(7, i % 2 == 0));  // GOPs of 2, same pts
    // 6 > 5: the oldest GOP goes although the span is 0.
    EXPECT_EQ(b.packet_count, 4u);
    EXPECT_EQ(b.gops.size(), 2u);
    push_packet(b, pkt(7, false));  // 5, not over
    EXPECT_EQ(b.packet_count, 5u);
}

TEST(ReplayBuffer, NewestGopNeverRemovedByCount) {
    auto b = buffer_with(10 * kSec, 2);
    for (int i = 0; i < 5; ++i) push_packet(b, pkt(i, false));
    EXPECT_EQ(b.packet_count, 5u);
}

TEST(ReplayBuffer, HeadersReplacedOnlyByBoth) {
    auto b = buffer_with(10 * kSec, 100);
    const Bytes both = {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x41, 3};
    const Bytes sps_only = {0, 0, 0, 1, 0x67, 9, 0, 0, 0, 1, 0x41, 3};
    push_packet(b, pkt(0, false, both));  // not a key frame: still replaces
    ASSERT_TRUE(b.stream_headers);
    EXPECT_EQ(*b.stream_headers, (Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}));
    push_packet(b, pkt(1, true, sps_only));
    EXPECT_EQ(*b.stream_headers, (Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}));
}

TEST(ReplayBuffer, SnapshotAndStats) {
    SharedReplayBuffer shared(buffer_with(10 * kSec, 100));
    {
        auto s = shared.snapshot();
        EXPECT_TRUE(s.packets.empty());
        EXPECT_EQ(s.first_pts, 0);
        EXPECT_FALSE(s.stream_headers);
        auto st = shared.stats();
        EXPECT_EQ(st.seconds, 0.0);
        EXPECT_EQ(st.megabytes, 0.0);
    }
    shared.push(pkt(5 * kSec, false));
    shared.push(pkt(6 * kSec, true, Bytes(12'345'678 - 12, 0x11)));
    shared.push(pkt(8 * kSec, false));
    auto s = shared.snapshot();
    ASSERT_EQ(s.packets.size(), 3u);
    EXPECT_EQ(s.first_pts, 5 * kSec);
    EXPECT_EQ(s.packets[2]->pts, 8 * kSec);
    auto st = shared.stats();
    EXPECT_DOUBLE_EQ(st.seconds, 3.0);
    EXPECT_DOUBLE_EQ(st.megabytes, 12.345678);
    // A snapshot is independent of later pushes.
    shared.push(pkt(9 * kSec, false));
    EXPECT_EQ(s.packets.size(), 3u);
}

}  // namespace
}  // namespace brivet
