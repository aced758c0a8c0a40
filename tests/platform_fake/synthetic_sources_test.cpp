/*
 * Checks the fake screen and audio sources. CountingSink records each delivered frame or end
 * notice under its mutex and notifies its condition variable. The screen tests block on that
 * variable until enough frames or an end reason arrive, then release the capture with
 * cap->reset(). The audio test polls the stream for packets of a fixed size and spacing.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/fake/synthetic_audio.hpp"
#include "platform/fake/synthetic_screen.hpp"

namespace brivet::platform {
namespace {

class CountingSink : public FrameSink {
public:
    // Runs on the capture thread. Byte 3 is the fourth byte of the first pixel, which the test
    // expects to be fully opaque.
    void store_latest_frame(const FrameView& f, std::int64_t time) override {
        std::lock_guard lock(m);
        ++frames;
        width = f.width;
        last_time = time;
        first_pixel_alpha = f.pixels[3];
        cv.notify_all();
    }
    void capture_ended(const Error& why) override {
        std::lock_guard lock(m);
        ended = why.chained();
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    std::string ended;
    int frames = 0;
    std::uint32_t width = 0;
    std::int64_t last_time = 0;
    std::uint8_t first_pixel_alpha = 0;
};

TEST(SyntheticScreen, DeliversFramesRightAfterStart) {
    SyntheticScreenSource src(64, 36);
    auto size = src.primary_monitor();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 64u);
    auto sink = std::make_shared<CountingSink>();
    auto cap = src.start(sink, 30);
    ASSERT_TRUE(cap);
    {
        std::unique_lock lock(sink->m);
        sink->cv.wait(lock, [&] { return sink->frames >= 3; });
        EXPECT_EQ(sink->width, 64u);
        EXPECT_GT(sink->last_time, 0);
        EXPECT_EQ(sink->first_pixel_alpha, 255);
    }
    cap->reset();  // joins the capture thread
}

TEST(SyntheticScreen, AnEndedCaptureSaysWhyAndDeliversNoMore) {
    SyntheticScreenSource src(16, 8);
    auto sink = std::make_shared<CountingSink>();
    auto cap = src.start(sink, 100);
    ASSERT_TRUE(cap);
    std::unique_lock lock(sink->m);
    sink->cv.wait(lock, [&] { return sink->frames >= 1; });
    // The lock is released before end_capture so that the capture thread is not stuck on the
    // sink's mutex while the source ends.
    lock.unlock();
    src.end_capture();
    lock.lock();
    sink->cv.wait(lock, [&] { return !sink->ended.empty(); });
    EXPECT_EQ(sink->ended, "the screen share ended");
    // Frames are counted once the end is seen. The count must be unchanged after the join below.
    const int frames = sink->frames;
    lock.unlock();
    cap->reset();  // joins the capture thread, which delivered nothing more
    EXPECT_EQ(sink->frames, frames);
}

TEST(SyntheticScreen, PatternMoves) {
    // 32 × 18 pixels at 4 bytes each. Pattern phases 0 and 1 must differ.
    std::vector<std::uint8_t> a(32 * 18 * 4), b(a.size());
    draw_test_pattern(a.data(), 32, 18, 0);
    draw_test_pattern(b.data(), 32, 18, 1);
    EXPECT_NE(a, b);
}

TEST(SyntheticAudio, ContiguousTenMillisecondPacketsOfATone) {
    SyntheticAudioSource src;
    auto stream = src.open(AudioTarget::microphone, 0);
    ASSERT_TRUE(stream);
    std::vector<std::int64_t> positions;
    float peak = 0;
    // Waits up to 100 ms, then drains packets until next_packet yields an empty value.
    while (positions.size() < 5) {
        (*stream)->wait(std::chrono::milliseconds(100));
        for (;;) {
            auto p = (*stream)->next_packet();
            ASSERT_TRUE(p);
            if (!*p) break;
            // 480 frames per 10 ms packet is 48000 per second. The frames are interleaved two
            // channels, so a packet holds 960 samples.
            EXPECT_EQ((*p)->frames, 480u);
            for (std::uint32_t i = 0; i < (*p)->frames * 2; ++i) peak = std::max(peak, std::abs((*p)->samples[i]));
            positions.push_back((*p)->position);
        }
    }
    // 100'000 per packet means positions step in 100 ns units: 10 ms = 100,000 × 100 ns. The
    // packets are contiguous, with no gaps.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_EQ(positions[i] - positions[i - 1], 100'000);
    EXPECT_NEAR(peak, 0.25f, 0.01f);
}

}  // namespace
}  // namespace brivet::platform
