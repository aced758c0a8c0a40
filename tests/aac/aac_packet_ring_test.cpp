#include "aac/aac_packet_ring.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace brivet {
namespace {

// Packet j holds the single byte j, so a cut shows which packets it took.
AacPacketRing ring_of(size_t capacity, int count) {
    AacPacketRing ring(capacity);
    for (int j = 0; j < count; ++j) ring.push({static_cast<uint8_t>(j)});
    return ring;
}

TEST(AacPacketRing, ACutStartsOnePacketEarlyAndSkipsToTheFirstFrame) {
    const AacPacketRing ring = ring_of(100, 50);
    struct Case {
        int64_t first, end;
        uint8_t from, to;  // packets taken
        int64_t skip, frames;
    };
    const Case cases[] = {
        // Packet j decodes to frames [(j-1)*1024, j*1024): frame 0 is in
        // packet 1, which needs packet 0 before it.
        {0, 2048, 0, 2, 1024, 2048},
        {100000 % 1024 + 3 * 1024, 10 * 1024, 3, 10, 1024 + 100000 % 1024, 10 * 1024 - (100000 % 1024 + 3 * 1024)},
        {5 * 1024, 5 * 1024 + 1, 5, 6, 1024, 1024},       // a single frame still takes a whole packet
        {2048, 20 * 1024 + 511, 2, 20, 1024, 18 * 1024},  // the end rounds down within half a packet
        {2048, 20 * 1024 + 512, 2, 21, 1024, 19 * 1024},  // and up from half
    };
    for (const auto& c : cases) {
        auto cut = ring.cut(c.first, c.end);
        ASSERT_TRUE(cut) << c.first << ".." << c.end;
        std::vector<uint8_t> expected;
        for (int j = c.from; j <= c.to; ++j) expected.push_back(static_cast<uint8_t>(j));
        EXPECT_EQ(cut->adts, expected) << c.first << ".." << c.end;
        EXPECT_EQ(cut->skip_frames, c.skip) << c.first << ".." << c.end;
        EXPECT_EQ(cut->frames, c.frames) << c.first << ".." << c.end;
    }
}

TEST(AacPacketRing, NoCutWithoutEveryPacketItNeeds) {
    const AacPacketRing ring = ring_of(10, 30);  // holds packets 20..29
    EXPECT_EQ(ring.decoded_frames(), 29 * 1024);
    EXPECT_TRUE(ring.cut(20 * 1024, 28 * 1024));
    EXPECT_FALSE(ring.cut(20 * 1024 - 1, 28 * 1024)) << "needs packet 19, which left";
    EXPECT_FALSE(ring.cut(21 * 1024, 29 * 1024 + 600)) << "needs packet 30, not made yet";
    EXPECT_FALSE(ring.cut(-1, 28 * 1024));
    EXPECT_FALSE(ring.cut(22 * 1024, 22 * 1024));
    EXPECT_EQ(AacPacketRing(4).decoded_frames(), 0);
}

TEST(AacPacketRing, KeepsThePacketsOfTheFrameItIsToldToKeepUpToTwiceItsCapacity) {
    struct Case {
        int64_t keep_from;  // a frame
        int count;          // packets pushed
        int64_t front;      // the first frame a cut can start at
    };
    const Case cases[] = {
        {20 * 1024, 30, 20 * 1024},      // within the capacity: as without
        {15 * 1024 + 7, 30, 15 * 1024},  // a cut from it needs packet 15 on
        {0, 40, 20 * 1024},              // twice the capacity at most
    };
    for (const auto& c : cases) {
        AacPacketRing ring(10);
        ring.keep_from(c.keep_from);
        for (int j = 0; j < c.count; ++j) ring.push({static_cast<uint8_t>(j)});
        EXPECT_EQ(ring.first_cuttable_frame(), c.front) << "keep from " << c.keep_from;
        EXPECT_TRUE(ring.cut(std::max(c.keep_from, c.front), 28 * 1024)) << "keep from " << c.keep_from;
    }
}

}  // namespace
}  // namespace brivet
