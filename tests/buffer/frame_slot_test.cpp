#include "pipeline/frame_slot.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

VideoFrame solid(uint32_t w, uint32_t h, uint8_t b) {
    VideoFrame f = VideoFrame::black(w, h);
    for (size_t i = 0; i < f.bytes.size(); i += 4) f.bytes[i] = b;
    return f;
}

class PausedGuard {
public:
    ~PausedGuard() { set_paused_flag(false); }
};

TEST(FrameSlot, StoresNewestFrameAndCountsThem) {
    FrameSlot slot(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    EXPECT_EQ(slot.frames.load(), 0u);
    auto a = solid(4, 2, 10);
    auto b = solid(4, 2, 20);
    slot.store_latest_frame(a.view(), 100);
    slot.store_latest_frame(b.view(), 200);
    EXPECT_EQ(slot.frames.load(), 2u);
    EXPECT_EQ(slot.last_time.load(), 200);
    EXPECT_EQ(slot.latest.bytes[0], 20);
}

TEST(FrameSlot, PausedDropsFrames) {
    PausedGuard guard;
    FrameSlot slot(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    auto a = solid(4, 2, 10);
    slot.store_latest_frame(a.view(), 100);
    set_paused_flag(true);
    auto b = solid(4, 2, 20);
    slot.store_latest_frame(b.view(), 200);
    EXPECT_EQ(slot.frames.load(), 1u);
    EXPECT_EQ(slot.last_time.load(), 100);
    EXPECT_EQ(slot.latest.bytes[0], 10);
}

TEST(FrameSlot, LargerSourceCroppedSmallerPaddedBlack) {
    FrameSlot slot(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    auto big = solid(5, 3, 30);  // odd monitor size: cropped to the even output
    slot.store_latest_frame(big.view(), 1);
    for (size_t i = 0; i < slot.latest.bytes.size(); i += 4) ASSERT_EQ(slot.latest.bytes[i], 30);

    FrameSlot slot2(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    auto small = solid(2, 1, 40);
    slot2.store_latest_frame(small.view(), 1);
    EXPECT_EQ(slot2.latest.bytes[0], 40);
    EXPECT_EQ(slot2.latest.bytes[2 * 4], 0);               // right of the source: black
    EXPECT_EQ(slot2.latest.bytes[slot2.latest.pitch], 0);  // below the source: black
    EXPECT_EQ(slot2.latest.bytes[slot2.latest.pitch + 3], 0xFF);
}

}  // namespace
}  // namespace brivet
