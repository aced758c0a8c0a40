// Screen capture against the private X display of scripts/with-desktop.
#include "platform/linux/x11_screen_source.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "paint_root.hpp"
#include "platform/media_clock.hpp"

namespace brivet::platform {
namespace {

using brivet::testing::paint_root;

// The sink keeps only the latest frame's pixels but every frame's time, and it wakes waiters on
// each frame.
class CollectingSink : public FrameSink {
public:
    void store_latest_frame(const FrameView& f, std::int64_t time) override {
        std::lock_guard lock(mutex_);
        width = f.width;
        height = f.height;
        // The copy is packed at 4 bytes a pixel, with no row padding.
        pixels.assign(f.width * f.height * 4, 0);
        for (std::uint32_t y = 0; y < f.height; ++y) {
            // Source rows are pitch bytes apart. Pitch may exceed width * 4, and only width * 4
            // bytes of each row are copied.
            std::copy_n(f.pixels + static_cast<std::size_t>(y) * f.pitch, f.width * 4,
                        pixels.begin() + y * f.width * 4);
        }
        times.push_back(time);
        ready_.notify_all();
    }
    bool wait_for_frames(std::size_t n) {
        std::unique_lock lock(mutex_);
        // Waits until at least n frames have arrived in total, not n more. Returns false after 10
        // s.
        return ready_.wait_for(lock, std::chrono::seconds(10), [&] { return times.size() >= n; });
    }
    // The capture thread writes these fields, so tests take this mutex before reading them.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::int64_t> times;
};

class X11ScreenSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    }
};

TEST_F(X11ScreenSourceTest, CapturesTheScreenColourAsBgraOnTheMediaClock) {
    paint_root(0x2080c0);
    auto source = make_x11_screen_source();
    auto size = source->primary_monitor();
    ASSERT_TRUE(size) << fmt::format("{:#}", size.error());
    // A separate xcb connection reads the root screen's size, which the primary monitor is
    // expected to match.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    EXPECT_EQ(size->width, s->width_in_pixels);
    EXPECT_EQ(size->height, s->height_in_pixels);
    xcb_disconnect(c);

    auto sink = std::make_shared<CollectingSink>();
    // Taken before start, so every frame time must be at or after it.
    const std::int64_t before = media_now();
    auto capture = source->start(sink, 30);
    ASSERT_TRUE(capture) << fmt::format("{:#}", capture.error());
    // The screen does not change, yet images keep coming.
    ASSERT_TRUE(sink->wait_for_frames(3));
    // Capture is stopped before the fields are checked, so no more frames are written while they
    // are read.
    capture->reset();

    std::lock_guard lock(sink->mutex_);
    EXPECT_EQ(sink->width, size->width);
    EXPECT_EQ(sink->height, size->height);
    EXPECT_GE(sink->times.front(), before);
    EXPECT_LE(sink->times.back(), media_now());
    // Frame times must rise strictly.
    for (std::size_t i = 1; i < sink->times.size(); ++i) EXPECT_GT(sink->times[i], sink->times[i - 1]);
    // Every pixel but the pointer's corner is B=c0 G=80 R=20.
    std::size_t other = 0;
    for (std::size_t i = 0; i < sink->pixels.size(); i += 4) {
        if (sink->pixels[i] != 0xc0 || sink->pixels[i + 1] != 0x80 || sink->pixels[i + 2] != 0x20) ++other;
    }
    // Up to a 32x32 area may differ, which leaves room for the pointer.
    EXPECT_LT(other, 32u * 32u) << "pixels not of the painted colour";
    // The byte offset of the centre pixel. At 1920x1080 it is (540 * 1920 + 960) * 4.
    const std::size_t centre = (sink->height / 2 * sink->width + sink->width / 2) * 4;
    EXPECT_EQ(sink->pixels[centre], 0xc0);
    EXPECT_EQ(sink->pixels[centre + 1], 0x80);
    EXPECT_EQ(sink->pixels[centre + 2], 0x20);
}

TEST_F(X11ScreenSourceTest, FollowsAChangeOfTheScreen) {
    paint_root(0xff0000);
    auto source = make_x11_screen_source();
    auto sink = std::make_shared<CollectingSink>();
    auto capture = source->start(sink, 30);
    ASSERT_TRUE(capture) << fmt::format("{:#}", capture.error());
    ASSERT_TRUE(sink->wait_for_frames(1));
    {
        std::lock_guard lock(sink->mutex_);
        // The red 0xff0000 is stored as BGRA: byte 2 (R) is 0xff and byte 0 (B) is 0.
        EXPECT_EQ(sink->pixels[2], 0xff);
        EXPECT_EQ(sink->pixels[0], 0x00);
    }
    paint_root(0x0000ff);
    std::size_t seen = 0;
    {
        std::lock_guard lock(sink->mutex_);
        // The frame count is read before waiting, so the wait below asks for two frames beyond it.
        seen = sink->times.size();
    }
    // Two further frames make sure at least one was taken after the repaint, not just one already
    // under way.
    ASSERT_TRUE(sink->wait_for_frames(seen + 2));
    capture->reset();
    std::lock_guard lock(sink->mutex_);
    // After painting blue 0x0000ff, byte 0 (B) is 0xff.
    EXPECT_EQ(sink->pixels[0], 0xff);
    EXPECT_EQ(sink->pixels[2], 0x00);
}

TEST(X11ScreenSourceNoDisplay, FailsWithAReason) {
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", ":9999", 1);
    auto size = make_x11_screen_source()->primary_monitor();
    // DISPLAY is restored before any assertion, so a failure here does not leave later tests with
    // the wrong display.
    if (old)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().chained(),
              "could not connect to the X display :9999: no server answered on the display's socket");
}

}  // namespace
}  // namespace brivet::platform
