#include "pipeline/frame_slot.hpp"

#include <gtest/gtest.h>

#include "support/bgra_image.hpp"

namespace brivet {
namespace {

using testing::BgraImage;

// A grey level's BGRA value and its studio-range luma: 16 + 219 * v / 255.
uint8_t grey_luma(uint8_t v) { return static_cast<uint8_t>(16 + (219 * v + 127) / 255); }

TEST(FrameSlot, StoresNewestFrameAndCountsThem) {
    FrameSlot slot(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    EXPECT_EQ(slot.frames.load(), 0u);
    EXPECT_EQ(slot.latest.y()[0], kBlackLuma);  // black before the first picture
    auto a = BgraImage::solid(4, 2, 100, 100, 100);
    auto b = BgraImage::solid(4, 2, 200, 200, 200);
    slot.store_latest_frame(a.view(), 100);
    EXPECT_NEAR(slot.latest.y()[0], grey_luma(100), 1);
    EXPECT_EQ(slot.latest.time, 100);
    slot.store_latest_frame(b.view(), 200);
    EXPECT_EQ(slot.frames.load(), 2u);
    EXPECT_EQ(slot.latest.time, 200);
    for (size_t i = 0; i < slot.latest.luma_size(); ++i) ASSERT_NEAR(slot.latest.y()[i], grey_luma(200), 1) << i;
    // A third picture lands in the buffer the first one used: nothing of it is left.
    auto c = BgraImage::solid(4, 2, 0, 0, 0);
    slot.store_latest_frame(c.view(), 300);
    for (size_t i = 0; i < slot.latest.luma_size(); ++i) ASSERT_EQ(slot.latest.y()[i], kBlackLuma) << i;
}

TEST(FrameSlot, PausedDropsFrames) {
    FrameSlot slot(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    auto a = BgraImage::solid(4, 2, 100, 100, 100);
    slot.store_latest_frame(a.view(), 100);
    slot.paused->set(true);
    auto b = BgraImage::solid(4, 2, 200, 200, 200);
    slot.store_latest_frame(b.view(), 200);
    EXPECT_EQ(slot.frames.load(), 1u);
    EXPECT_EQ(slot.latest.time, 100);
    EXPECT_NEAR(slot.latest.y()[0], grey_luma(100), 1);
}

TEST(FrameSlot, LargerSourceCroppedSmallerPaddedBlack) {
    FrameSlot slot(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    auto big = BgraImage::solid(5, 3, 200, 200, 200);  // odd monitor size: cropped to the even output
    slot.store_latest_frame(big.view(), 1);
    for (size_t i = 0; i < slot.latest.luma_size(); ++i) ASSERT_NEAR(slot.latest.y()[i], grey_luma(200), 1) << i;

    FrameSlot slot2(std::make_shared<SharedEncoder>(nullptr), 4, 2);
    auto small = BgraImage::solid(2, 1, 200, 200, 200);
    slot2.store_latest_frame(small.view(), 1);
    const VideoFrame& f = slot2.latest;
    EXPECT_NEAR(f.y()[0], grey_luma(200), 1);
    EXPECT_EQ(f.y()[2], kBlackLuma);      // right of the source: black
    EXPECT_EQ(f.y()[4], kBlackLuma);      // below the source: black
    EXPECT_EQ(f.u()[1], kNeutralChroma);  // chroma right of the source: neutral
    EXPECT_EQ(f.v()[1], kNeutralChroma);
}

}  // namespace
}  // namespace brivet
