#include "video/video_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/bgra_image.hpp"

namespace brivet {
namespace {

using testing::BgraImage;

// Studio-range BT.601 values of a few colours (Y, U, V), rounded.
struct Yuv {
    int y, u, v;
};
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kGreen{145, 54, 34};
constexpr Yuv kBlue{41, 240, 110};
constexpr Yuv kWhite{235, 128, 128};
constexpr Yuv kBlack{16, 128, 128};
constexpr int kRounding = 2;  // the converter's fixed-point arithmetic

TEST(VideoFrame, BlackIsStudioBlackInThreePackedPlanes) {
    const VideoFrame f = VideoFrame::black(6, 4);
    EXPECT_EQ(f.byte_size(), 6u * 4 + 2 * 3 * 2);
    ASSERT_EQ(f.bytes.size(), f.byte_size());
    EXPECT_EQ(f.u() - f.y(), 24);
    EXPECT_EQ(f.v() - f.u(), 6);
    for (size_t i = 0; i < f.luma_size(); ++i) ASSERT_EQ(f.y()[i], kBlackLuma);
    for (size_t i = 0; i < 2 * f.chroma_size(); ++i) ASSERT_EQ(f.u()[i], kNeutralChroma);
}

TEST(VideoFrame, ConvertsKnownColoursIntoTheirPlanes) {
    // Four 2x2 blocks side by side: red, green, blue, and white over black
    // (its chroma is the average of the two: neutral).
    auto img = BgraImage::solid(8, 2, 0, 0, 0, /*extra_row_bytes=*/12);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            img.set(x, y, 255, 0, 0);
            img.set(2 + x, y, 0, 255, 0);
            img.set(4 + x, y, 0, 0, 255);
        }
        img.set(6, 0, 255, 255, 255);
        img.set(7, 0, 255, 255, 255);
    }
    VideoFrame f = VideoFrame::black(8, 2);
    convert_frame_cropped(img.view(), f);

    const Yuv blocks[] = {kRed, kGreen, kBlue};
    for (int b = 0; b < 3; ++b) {
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                EXPECT_NEAR(f.y()[row * 8 + b * 2 + col], blocks[b].y, kRounding) << "block " << b;
            }
        }
        EXPECT_NEAR(f.u()[b], blocks[b].u, kRounding) << "block " << b;
        EXPECT_NEAR(f.v()[b], blocks[b].v, kRounding) << "block " << b;
    }
    EXPECT_NEAR(f.y()[6], kWhite.y, kRounding);
    EXPECT_NEAR(f.y()[7], kWhite.y, kRounding);
    EXPECT_NEAR(f.y()[8 + 6], kBlack.y, kRounding);
    EXPECT_NEAR(f.u()[3], 128, kRounding);
    EXPECT_NEAR(f.v()[3], 128, kRounding);
}

// Odd sizes: the output is always even (the encoder needs it), the grabbed
// monitor need not be. A larger source is cropped at its right and bottom;
// a smaller one fills the top-left corner, its last chroma sample taken from
// its last pixel column or row alone, and the rest is black even where the
// picture held an earlier, larger image.
TEST(VideoFrame, ReadsRgbaOrderedPixelsAsTheirOwnColours) {
    // The same bytes read as red in B, G, R, A order and as blue in R, G, B, A order.
    struct Case {
        platform::PixelOrder order;
        Yuv expected;
    };
    for (const Case& c : {Case{platform::PixelOrder::bgra, kBlue}, Case{platform::PixelOrder::rgba, kRed}}) {
        const auto img = BgraImage::solid(4, 2, 0, 0, 255, /*extra_row_bytes=*/8);  // bytes FF 00 00 FF
        platform::FrameView view = img.view();
        view.order = c.order;
        VideoFrame f = VideoFrame::black(4, 2);
        convert_frame_cropped(view, f);
        for (size_t i = 0; i < f.luma_size(); ++i) EXPECT_NEAR(f.y()[i], c.expected.y, kRounding);
        EXPECT_NEAR(f.u()[0], c.expected.u, kRounding);
        EXPECT_NEAR(f.v()[1], c.expected.v, kRounding);
    }
}

TEST(VideoFrame, OddSizesAreCroppedOrPaddedSoundly) {
    struct Case {
        uint32_t src_w, src_h;
        uint32_t dst_w, dst_h;
    };
    const Case cases[] = {{5, 3, 4, 2}, {7, 7, 6, 4}, {3, 1, 4, 2}, {3, 3, 6, 4}, {1, 1, 2, 2}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + " into " +
                                 std::to_string(c.dst_w) + "x" + std::to_string(c.dst_h);
        // Green where the output shows the source, red beyond the output's edge.
        auto img = BgraImage::solid(c.src_w, c.src_h, 255, 0, 0);
        for (uint32_t y = 0; y < std::min(c.src_h, c.dst_h); ++y)
            for (uint32_t x = 0; x < std::min(c.src_w, c.dst_w); ++x) img.set(x, y, 0, 255, 0);
        VideoFrame f = VideoFrame::black(c.dst_w, c.dst_h);
        convert_frame_cropped(BgraImage::solid(c.dst_w, c.dst_h, 255, 255, 255).view(), f);
        convert_frame_cropped(img.view(), f);

        for (uint32_t y = 0; y < c.dst_h; ++y) {
            for (uint32_t x = 0; x < c.dst_w; ++x) {
                const bool covered = x < c.src_w && y < c.src_h;
                EXPECT_NEAR(f.y()[y * c.dst_w + x], covered ? kGreen.y : kBlack.y, kRounding)
                    << name << " luma at " << x << "," << y;
            }
        }
        for (uint32_t y = 0; y < f.chroma_height(); ++y) {
            for (uint32_t x = 0; x < f.chroma_width(); ++x) {
                const bool covered = 2 * x < c.src_w && 2 * y < c.src_h;
                const size_t i = y * f.chroma_width() + x;
                EXPECT_NEAR(f.u()[i], covered ? kGreen.u : kBlack.u, kRounding) << name << " U at " << x << "," << y;
                EXPECT_NEAR(f.v()[i], covered ? kGreen.v : kBlack.v, kRounding) << name << " V at " << x << "," << y;
            }
        }
    }
}

TEST(VideoFrame, EmptySourceLeavesThePictureAsItWas) {
    VideoFrame f = VideoFrame::black(4, 2);
    const auto before = f.bytes;
    convert_frame_cropped(platform::FrameView{nullptr, 0, 0, 0}, f);
    EXPECT_EQ(f.bytes, before);
}

}  // namespace
}  // namespace brivet
