// The clip window: which span a saved clip covers, when its pictures show,
// and that the raw and the kept sound are cut to the same span, for the
// ways a recording's picture time stamps come out.
#include "save/clip_window.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "aac/aac_packet_ring.hpp"
#include "aac/sample_timeline.hpp"
#include "buffer/audio_rings.hpp"
#include "save/save_replay.hpp"
#include "save/transport_stream.hpp"

namespace brivet {
namespace {

constexpr int64_t kSec = 10'000'000;
constexpr int64_t kFrame30 = kSec / 30;  // 333,333 ticks
constexpr int64_t kBase = 5'000 * kSec;  // an arbitrary media time

// Pictures at `count` ticks `step` apart from `from`.
std::vector<int64_t> run(int64_t from, int count, int64_t step = kFrame30) {
    std::vector<int64_t> t;
    for (int i = 0; i < count; ++i) t.push_back(from + i * step);
    return t;
}

std::vector<int64_t> join(std::initializer_list<std::vector<int64_t>> parts) {
    std::vector<int64_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<PacketRef> packets_at(const std::vector<int64_t>& times) {
    std::vector<PacketRef> out;
    for (int64_t t : times) out.push_back(std::make_shared<const Packet>(Packet{{}, t, false}));
    return out;
}

struct WindowCase {
    const char* what;
    std::vector<int64_t> pts;             // the buffered pictures, oldest first
    int64_t sound_from;                   // media time of the first captured sound
    double expected_secs;                 // end - start
    std::vector<int64_t> expected_times;  // 90 kHz, only checked when given
};

// What the pacer buffers in each situation, at 30 fps.
const WindowCase kCases[] = {
    {"a moving picture", run(kBase, 90), kBase - 2 * kSec, 3.0, {}},
    // The screen does not change, the capture still delivers every tick.
    {"a still screen", run(kBase, 1200), kBase - kSec, 40.0, {}},
    // While paused the pacer repeats the last picture, stamped at each tick.
    {"saved while paused", join({run(kBase, 300), run(kBase + 300 * kFrame30 + 7'000, 450)}), kBase - kSec, 25.0, {}},
    {"saved after a pause",
     join({run(kBase, 60), run(kBase + 60 * kFrame30 + 1'000, 450), run(kBase + 510 * kFrame30 + 2'000, 300)}),
     kBase - kSec,
     27.0,
     {}},
    // The encoder kept 12 of 30 fps: the pictures stand at their own times.
    {"dropped frames", run(kBase, 100, 5 * kFrame30 / 2), kBase - kSec, 8.26667, {}},
    {"a burst of dropped ticks", join({run(kBase, 30), run(kBase + 45 * kFrame30, 30)}), kBase - kSec, 2.5, {}},
    // The sound ran for seconds before the first picture came out.
    {"a picture encoder that started later than the sound", run(kBase + 8 * kSec, 90), kBase, 3.0, {}},
    // Stamps that stand still (a repeated capture time) or go back (an
    // encoder that hands pictures out of capture order) take the next free
    // frame slot; the window ends one frame after the last picture.
    {"repeated capture times",
     {kBase, kBase + kFrame30, kBase + kFrame30, kBase + kFrame30, kBase + 2 * kFrame30},
     kBase - kSec,
     0.166667,
     {0, 3000, 6000, 9000, 12000}},
    {"a stamp older than the one before",
     {kBase, kBase + 2 * kFrame30, kBase + kFrame30, kBase + 3 * kFrame30},
     kBase - kSec,
     0.166667,
     {0, 6000, 9000, 12000}},
    {"a single picture", {kBase}, kBase - kSec, 0.033333, {0}},
};

class ClipWindowCases : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ClipWindowCases, PictureAndSoundCoverTheSameSpan) {
    const WindowCase& c = GetParam();
    const auto packets = packets_at(c.pts);
    const ClipWindow w = clip_window(packets, 30);

    // The window runs from the first picture to one frame after the last.
    EXPECT_EQ(w.start, c.pts.front());
    EXPECT_NEAR(static_cast<double>(w.end - w.start) / kSec, c.expected_secs, 1e-4);
    EXPECT_NEAR(w.fps, static_cast<double>(packets.size()) * kSec / static_cast<double>(w.end - w.start), 1e-9);

    // Every picture has its own time, in order, inside the window.
    ASSERT_EQ(w.picture_times.size(), packets.size());
    EXPECT_EQ(w.picture_times.front(), 0);
    const double window_units = static_cast<double>(w.end - w.start) * kTransportClock / kSec;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(w.picture_times[i], w.picture_times[i - 1]) << "picture " << i;
        }
        EXPECT_LT(static_cast<double>(w.picture_times[i]), window_units) << "picture " << i;
        // Where the stamps rise by a frame or more, the picture shows
        // within half a frame of its capture time.
        const double captured = static_cast<double>(c.pts[i] - w.start) * kTransportClock / kSec;
        if (c.expected_times.empty()) {
            EXPECT_NEAR(static_cast<double>(w.picture_times[i]), captured, 1501.0) << "picture " << i;
        }
    }
    if (!c.expected_times.empty()) {
        EXPECT_EQ(w.picture_times, c.expected_times);
    }

    // The raw sound: 10 ms chunks from `sound_from` until after the window,
    // each filled with its own index.
    AudioRings rings(1, 600);
    std::vector<float> chunk(480 * 2);
    const int64_t chunk_ticks = kSec / 100;
    for (int64_t at = c.sound_from, i = 1; at < w.end + kSec; at += chunk_ticks, ++i) {
        std::fill(chunk.begin(), chunk.end(), static_cast<float>(i));
        rings.on_packet(0, chunk, static_cast<uint64_t>(at));
    }
    const auto tracks = collect_audio_tracks({{"Desktop", 0}}, rings, w.start, w.end);
    ASSERT_EQ(tracks.size(), 1u);
    const double window_secs = static_cast<double>(w.end - w.start) / kSec;
    const double sound_secs = static_cast<double>(tracks[0].samples.size() / 2) / 48000.0;
    EXPECT_NEAR(sound_secs, window_secs, 1.0 / 48000) << c.what;
    // It starts with the sound captured at the picture's start.
    const auto first_chunk = static_cast<float>((w.start - c.sound_from) / chunk_ticks + 1);
    EXPECT_EQ(tracks[0].samples.front(), first_chunk) << c.what;

    // The kept sound: AAC packets laid on a timeline that starts with the
    // first sound; the cut plays the window to within one packet.
    SampleTimeline timeline(c.sound_from, 48000, 2);
    AacPacketRing ring(100'000);
    const int64_t encoded_frames = timeline.frame_at(w.end + kSec);
    for (int64_t f = 0; f <= encoded_frames / kAacFrameSamples + 1; ++f) ring.push({0xff, 0xf1});
    const auto cut = ring.cut(timeline.frame_at(w.start), timeline.frame_at(w.end));
    ASSERT_TRUE(cut) << c.what;
    EXPECT_NEAR(static_cast<double>(cut->frames) / 48000.0, window_secs, static_cast<double>(kAacFrameSamples) / 48000)
        << c.what;
    // Picture and every sound agree to within one frame plus one packet.
    EXPECT_LE(std::fabs(static_cast<double>(cut->frames) / 48000.0 - sound_secs), 1.0 / 30 + 1024.0 / 48000);
}

INSTANTIATE_TEST_SUITE_P(Situations, ClipWindowCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

TEST(ClipWindow, NoPicturesNoWindow) {
    const ClipWindow w = clip_window({}, 30);
    EXPECT_EQ(w.end - w.start, 0);
    EXPECT_TRUE(w.picture_times.empty());
}

TEST(ClipWindow, TheWarningsRateIsPicturesPerSecondOfTheWindow) {
    // 600 pictures at 60 fps spanning 15 s: 40 per second, below 0.95 * 60.
    const ClipWindow slow = clip_window(packets_at(run(0, 600, 15 * kSec / 599)), 60);
    EXPECT_NEAR(slow.fps, 40.0, 0.1);
    // A steady 60 fps keeps its rate.
    const ClipWindow steady = clip_window(packets_at(run(0, 600, kSec / 60)), 60);
    EXPECT_NEAR(steady.fps, 60.0, 0.01);
    EXPECT_FALSE(60 * 0.95 > steady.fps);
}

}  // namespace
}  // namespace brivet
