#include "aac/sample_timeline.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

constexpr int64_t kOrigin = 1'000'000'000;

// Mono chunks keep the frame arithmetic readable.
std::vector<float> ramp(int from, int count) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) v.push_back(static_cast<float>(from + i));
    return v;
}

int64_t at_frame(int64_t frame) { return kOrigin + frame * 10'000'000 / 48000; }

TEST(SampleTimeline, ChunksLandWhereTheirTimePutsThem) {
    struct Case {
        const char* what;
        int64_t second_at;  // media time of the 300-frame second chunk (the first is 100 frames at frame 0)
        int64_t frames;     // the run's length after it
        size_t silence;     // zeros between the chunks
        size_t dropped;     // frames of the second chunk already placed
    };
    const Case cases[] = {
        {"exactly after", at_frame(100), 400, 0, 0},
        {"1.5 ms late is joined", at_frame(100 + 72), 400, 0, 0},
        {"1.5 ms early is joined", at_frame(100 - 72), 400, 0, 0},
        {"5 ms late leaves silence", at_frame(100 + 240), 640, 240, 0},
        {"5 ms early drops what repeats", at_frame(100 - 240), 160, 0, 240},
        {"all of it repeats", at_frame(100 - 350), 100, 0, 300},
    };
    for (const auto& c : cases) {
        SampleTimeline t(kOrigin, 48000, 1);
        std::vector<float> out;
        t.place(ramp(1, 100), kOrigin, out);
        ASSERT_EQ(out.size(), 100u);
        out.clear();
        t.place(ramp(1001, 300), c.second_at, out);
        EXPECT_EQ(t.frames(), c.frames) << c.what;
        ASSERT_EQ(out.size(), static_cast<size_t>(c.frames - 100)) << c.what;
        for (size_t i = 0; i < c.silence; ++i) ASSERT_EQ(out[i], 0.0f) << c.what;
        if (out.size() > c.silence) {
            EXPECT_EQ(out[c.silence], 1001.0f + c.dropped) << c.what;
        }
    }
}

TEST(SampleTimeline, PaddingAndTimeBeforeTheOrigin) {
    SampleTimeline t(kOrigin, 48000, 2);
    std::vector<float> out;
    t.place(std::vector<float>(600, 1.0f), at_frame(-200), out);
    EXPECT_EQ(t.frames(), 100);  // the 200 frames before frame 0 are not part of the run
    EXPECT_EQ(out.size(), 200u);
    t.pad_to(48000, out);
    EXPECT_EQ(t.frames(), 48000);
    EXPECT_EQ(out.size(), 96000u);
    EXPECT_EQ(out.back(), 0.0f);
    t.pad_to(10, out);  // never backwards
    EXPECT_EQ(t.frames(), 48000);
    EXPECT_EQ(t.frame_at(kOrigin + 10'000'000), 48000);
    EXPECT_EQ(t.frame_at(kOrigin - 10'000'000), -48000);
}

}  // namespace
}  // namespace brivet
