/*
 * Checks AudioStreamMixer by feeding blocks of interleaved two-channel floats per stream id with
 * add(id, samples, frames, position) and collecting what drain(now, callback) releases as
 * (samples, position) pairs. Positions count 100 ns units, ten million per second, so one 48 kHz
 * frame is kFrame. The tests cover one stream carried through jitter, streams summed on a shared
 * timeline, how long a stalled stream may hold the others back, and null samples read as silence.
 */
#include "platform/linux/audio_stream_mixer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brivet::platform {
namespace {

struct Out {
    std::vector<float> samples;
    std::int64_t position;
};

// Copies each released block at once, taking frames * 2 floats because every frame holds two
// channels.
std::vector<Out> drain(AudioStreamMixer& m, std::int64_t now) {
    std::vector<Out> out;
    m.drain(now, [&](const float* s, std::uint32_t frames, std::int64_t pos) {
        out.push_back({{s, s + frames * 2}, pos});
    });
    return out;
}

// 10,000,000 / 48,000 is 208.33, so one frame advances the position by 208 and a two-frame block
// by 416.
constexpr std::int64_t kFrame = 10'000'000 / 48000;  // 208 units, rounded down

TEST(AudioStreamMixer, OneStreamPassesStraightThroughAndStaysContiguous) {
    AudioStreamMixer m;
    const float a[] = {1, 2, 3, 4};
    m.add(1, a, 2, 1'000'000);
    auto out = drain(m, 1'000'000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(out[0].position, 1'000'000);
    // A jittery stamp 1 ms late still continues the stream.
    const float b[] = {5, 6};
    // Stamped 416 + 10,000 units (1 ms) after the first block, yet the output position is the
    // continuation 1,000,000 + 416, not this stamp.
    m.add(1, b, 1, 1'000'000 + 2 * kFrame + 10'000);
    out = drain(m, 1'100'000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples, (std::vector<float>{5, 6}));
    EXPECT_EQ(out[0].position, 1'000'000 + 2 * 10'000'000 / 48000);
}

TEST(AudioStreamMixer, TwoStreamsAreAddedOnTheirTimeAndWaitForEachOther) {
    AudioStreamMixer m;
    const float a[] = {1, 1, 1, 1, 1, 1};
    const float b[] = {2, 2, 2, 2};
    m.add(1, a, 3, 0);
    m.add(2, b, 2, 0);
    // Stream 2 has covered only two frames.
    auto out = drain(m, 0);
    // Only the two frames that both streams cover are released, each sample summed as 1 + 2.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples, (std::vector<float>{3, 3, 3, 3}));
    const float c[] = {2, 2};
    m.add(2, c, 1, 2 * kFrame);
    out = drain(m, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples, (std::vector<float>{3, 3}));
}

TEST(AudioStreamMixer, AStalledStreamHoldsBackOnlyForTheHoldTime) {
    AudioStreamMixer m(/*hold=*/1'000'000);
    const float a[] = {1, 1};
    m.add(1, a, 1, 0);
    m.add(2, a, 1, 0);
    drain(m, 0);
    const float more[] = {1, 1, 1, 1};
    m.add(1, more, 2, kFrame);
    // At 500,000 the stall is still inside the 1,000,000 hold, so nothing comes out; by 2,000,000
    // stream 1's two frames are released alone.
    EXPECT_TRUE(drain(m, 500'000).empty());
    auto out = drain(m, 2'000'000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples.size(), 4u);
    // Removing the stalled stream releases the others at once.
    m.add(1, more, 2, 3 * kFrame);
    m.remove(2);
    EXPECT_EQ(drain(m, 2'000'000).size(), 1u);
}

TEST(AudioStreamMixer, NullSamplesAreSilenceAndAQuietSpellLeavesNoSilenceBlock) {
    AudioStreamMixer m;
    m.add(1, nullptr, 2, 0);
    auto out = drain(m, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples, std::vector<float>(4, 0.0f));
    // A new stream ten seconds later starts there, not after ten seconds of zeros.
    m.remove(1);
    const float a[] = {1, 1};
    m.add(2, a, 1, 100'000'000);
    out = drain(m, 100'000'000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].samples.size(), 2u);
    EXPECT_NEAR(static_cast<double>(out[0].position), 100'000'000.0, 300.0);
}

}  // namespace
}  // namespace brivet::platform
