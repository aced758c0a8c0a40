#include "buffer/audio_rings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "buffer/replay_buffer.hpp"

namespace brivet {
namespace {

constexpr int64_t kSec = 10'000'000;

// A chunk of `frames` stereo frames all holding `value`.
std::vector<float> chunk(size_t frames, float value) { return std::vector<float>(frames * 2, value); }

// 100-ns ticks of n frames at 48 kHz (exact for multiples of 3 frames... use with care).
int64_t ticks_of(int64_t frames) { return frames * kSec / 48000; }

AudioRing ring_with_age(int64_t max_age) {
    AudioRing r;
    r.max_age = max_age;
    return r;
}

TEST(AudioRing, AgeLimitIsStrictAndFromNewestChunk) {
    auto r = ring_with_age(1'200'000'000);
    push_audio_chunk(r, chunk(1, 1), 99'999'999);
    push_audio_chunk(r, chunk(1, 2), 100'000'000);
    push_audio_chunk(r, chunk(1, 3), 1'310'000'000);
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks.front().pos, 100'000'000);
    // An older position removes nothing.
    push_audio_chunk(r, chunk(1, 4), 0);
    EXPECT_EQ(r.chunks.size(), 3u);
}

TEST(AudioRing, EmptyPacketGivesEmptyChunk) {
    auto r = ring_with_age(kSec);
    push_audio_chunk(r, {}, 5);
    ASSERT_EQ(r.chunks.size(), 1u);
    EXPECT_TRUE(r.chunks[0].samples.empty());
}

TEST(AudioWindow, LengthIsExactWhateverTheRingHolds) {
    auto r = ring_with_age(100 * kSec);
    EXPECT_EQ(extract_audio_window(r, 0, 100'000'000).size(), 960'000u);
    push_audio_chunk(r, chunk(480, 0.5f), 3 * kSec);
    auto out = extract_audio_window(r, 0, 100'000'000);
    EXPECT_EQ(out.size(), 960'000u);
    EXPECT_EQ(extract_audio_window(r, 10, 0).size(), 0u);  // negative length
}

struct SnapCase {
    int64_t gap_frames;
    bool snapped;
};

class AudioWindowSnap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(AudioWindowSnap, SmallGapsJoinLargeGapsStaySilent) {
    const auto c = GetParam();
    auto r = ring_with_age(100 * kSec);
    push_audio_chunk(r, chunk(480, 1.0f), 0);
    // The second chunk starts gap_frames after the first one's end (480 frames = 10 ms).
    push_audio_chunk(r, chunk(480, 2.0f), ticks_of(480 + c.gap_frames));
    auto out = extract_audio_window(r, 0, kSec);
    ASSERT_EQ(out.size(), 96'000u);
    EXPECT_EQ(out[479 * 2], 1.0f);
    if (c.snapped) {
        EXPECT_EQ(out[480 * 2], 2.0f);
        EXPECT_EQ(out[959 * 2 + 1], 2.0f);
        EXPECT_EQ(out[960 * 2], 0.0f);
    } else {
        for (int64_t f = 480; f < 480 + c.gap_frames; ++f) ASSERT_EQ(out[f * 2], 0.0f) << f;
        EXPECT_EQ(out[(480 + c.gap_frames) * 2], 2.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, AudioWindowSnap,
                         ::testing::Values(SnapCase{48, true}, SnapCase{96, true}, SnapCase{-48, true},
                                           SnapCase{144, false}, SnapCase{99, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AudioWindow, FirstChunkNeverSnappedAndCutAtWindowStart) {
    auto r = ring_with_age(100 * kSec);
    // Starts 48 frames after the window start: stays there (no previous chunk).
    push_audio_chunk(r, chunk(96, 1.0f), kSec + ticks_of(48));
    auto out = extract_audio_window(r, kSec, 2 * kSec);
    EXPECT_EQ(out[47 * 2], 0.0f);
    EXPECT_EQ(out[48 * 2], 1.0f);

    // A chunk that begins before the window contributes from the start on.
    auto r2 = ring_with_age(100 * kSec);
    std::vector<float> ramp;
    for (int i = 0; i < 96; ++i) ramp.insert(ramp.end(), {float(i), float(i)});
    push_audio_chunk(r2, ramp, kSec - ticks_of(48));
    auto out2 = extract_audio_window(r2, kSec, 2 * kSec);
    EXPECT_EQ(out2[0], 48.0f);
    EXPECT_EQ(out2[47 * 2], 95.0f);
    EXPECT_EQ(out2[48 * 2], 0.0f);
}

TEST(AudioWindow, ChunksOutsideTheWindowDoNotMovePreviousEnd) {
    auto r = ring_with_age(100 * kSec);
    push_audio_chunk(r, chunk(480, 1.0f), 0);              // frames 0..479
    push_audio_chunk(r, chunk(48, 9.0f), 2 * kSec);        // pos >= E: skipped
    push_audio_chunk(r, chunk(480, 2.0f), ticks_of(528));  // 48 frames after 480: snapped
    auto out = extract_audio_window(r, 0, kSec);
    EXPECT_EQ(out[480 * 2], 2.0f);
    // A chunk ending exactly at S contributes nothing.
    auto r2 = ring_with_age(100 * kSec);
    push_audio_chunk(r2, chunk(480, 7.0f), kSec - ticks_of(480));
    auto out2 = extract_audio_window(r2, kSec, 2 * kSec);
    for (float v : out2) ASSERT_EQ(v, 0.0f);
}

TEST(AudioWindow, LaterChunkOverwritesAndPartialFrameIgnored) {
    auto r = ring_with_age(100 * kSec);
    push_audio_chunk(r, chunk(480, 1.0f), 0);
    std::vector<float> odd = chunk(240, 3.0f);
    odd.push_back(8.0f);  // trailing half frame
    push_audio_chunk(r, odd, ticks_of(240));
    const std::vector<float> lone = {1.0f};
    push_audio_chunk(r, lone, ticks_of(10));  // fewer than 2 samples: skipped
    auto out = extract_audio_window(r, 0, kSec);
    EXPECT_EQ(out[239 * 2], 1.0f);
    EXPECT_EQ(out[240 * 2], 3.0f);
    EXPECT_EQ(out[479 * 2 + 1], 3.0f);
    EXPECT_EQ(out[480 * 2], 0.0f);
}

TEST(AudioRings, PacketsGoToTheirRingAndOutOfRangeIsIgnored) {
    std::vector<TrackSpec> specs = {{"Game", AudioTarget::process_tree, 42},
                                    {"Desktop", AudioTarget::desktop, 0},
                                    {"Mic", AudioTarget::microphone, 0}};
    auto rings = make_audio_rings(specs, 120);
    ASSERT_EQ(rings->size(), 3u);
    EXPECT_EQ(rings->at(0).ring.max_age, 1'200'000'000);
    auto d = chunk(4800, 0.25f);
    auto m = chunk(4800, -0.5f);
    rings->on_packet(1, d, 0);
    rings->on_packet(2, m, 0);
    rings->on_packet(3, m, 0);  // ignored
    // Spec 0 failed to start: tracks are Desktop and Mic, cut from rings 1 and 2.
    std::vector<StartedTrack> started = {{"Desktop", 1}, {"Mic", 2}};
    auto tracks = collect_audio_tracks(started, *rings, 0, kSec / 10);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Desktop");
    EXPECT_EQ(tracks[0].samples.size(), 9600u);
    EXPECT_EQ(tracks[0].samples[0], 0.25f);
    EXPECT_EQ(tracks[1].name, "Mic");
    EXPECT_EQ(tracks[1].samples[0], -0.5f);
    EXPECT_EQ(tracks[1].sample_rate, 48000u);
    EXPECT_EQ(tracks[1].channels, 2u);
    EXPECT_TRUE(rings->at(0).ring.chunks.empty());
}

// Pictures and sound captured together: the ring made for the settings,
// following the buffer's reach, always holds the sound of the whole span the
// picture buffer held one picture earlier (a save that took its snapshot
// then may be cutting its sound only now). That span is the buffer's length
// and one group of pictures more; a group is a count of frames, so where
// the encoder keeps fewer pictures than the frame rate asks for, it spans
// longer than its nominal length. A clip whose sound is cut from the rings
// then starts with sound, not with the silence of what the ring let go.
struct KeptCase {
    uint32_t buffer_secs;
    uint32_t keyframe_secs;
    uint32_t fps;
    uint32_t kept_fps;  // the pictures per second the encoder keeps
};

class SoundKeptForThePictures : public ::testing::TestWithParam<KeptCase> {};

TEST_P(SoundKeptForThePictures, ReachesBackToTheOldestBufferedPicture) {
    const auto [buffer_secs, keyframe_secs, fps, kept_fps] = GetParam();
    const uint32_t kept_secs = longest_buffered_secs(buffer_secs, keyframe_secs);
    SharedReplayBuffer shared_pictures(make_replay_buffer(buffer_secs, fps));
    auto rings = make_audio_rings({{"Desktop", AudioTarget::desktop, 0}}, kept_secs, shared_pictures.sound_reach());
    const AudioRing& ring = rings->at(0).ring;
    // The same pictures in a buffer of the test's own, whose groups it reads.
    ReplayBuffer pictures = make_replay_buffer(buffer_secs, fps);
    const auto sound = chunk(480, 0.5f);  // 10 ms
    const int64_t start = 5 * kSec;
    const int64_t group = int64_t{fps} * keyframe_secs;  // the encoder's group: frames, not seconds
    const int64_t span_secs = int64_t{buffer_secs} + keyframe_secs * (int64_t{fps} + kept_fps - 1) / kept_fps;
    int64_t sound_pos = start;
    int64_t longest = 0;                                // from the oldest picture held one picture earlier
    int64_t longest_held = 0;                           // from the oldest picture held
    std::optional<int64_t> held_one_ago, held_two_ago;  // the oldest picture after the last two pushes
    for (int64_t i = 0; i < 3 * span_secs * kept_fps; ++i) {
        const int64_t pts = start + i * kSec / kept_fps;
        const int64_t window_end = pts + kSec / kept_fps;
        for (; sound_pos < window_end; sound_pos += kSec / 100)
            rings->on_packet(0, sound, static_cast<uint64_t>(sound_pos));
        if (held_two_ago) {
            ASSERT_LE(ring.chunks.front().pos, *held_two_ago) << "before picture " << i;
            longest = std::max(longest, window_end - *held_two_ago);
        }
        const Packet picture{{0, 0, 0, 1, 0x41}, pts, i % group == 0};
        push_packet(pictures, picture);
        shared_pictures.push(picture);
        held_two_ago = held_one_ago;
        held_one_ago = pictures.gops.front().start_pts;
        longest_held = std::max(longest_held, window_end - *held_one_ago);
    }
    // The buffer did hold more than its length; at the full rate no more
    // than the nominal bound.
    EXPECT_GT(longest_held, int64_t{buffer_secs} * kSec);
    if (kept_fps == fps) {
        EXPECT_LE(longest_held, int64_t{kept_secs} * kSec);
    }
    // And the ring no more than its length, the oldest group and the group
    // let go last, and a second.
    const int64_t group_span = int64_t{keyframe_secs} * fps * kSec / kept_fps;
    const int64_t held = ring.chunks.back().pos - ring.chunks.front().pos;
    EXPECT_LE(
        held,
        std::max(int64_t{buffer_secs} * kSec + 2 * group_span + kSec / kept_fps, int64_t{kept_secs} * kSec) + kSec);
}

INSTANTIATE_TEST_SUITE_P(Settings, SoundKeptForThePictures,
                         ::testing::Values(KeptCase{30, 2, 30, 30}, KeptCase{30, 2, 60, 60}, KeptCase{10, 5, 30, 30},
                                           KeptCase{120, 10, 60, 60}, KeptCase{5, 1, 24, 24}, KeptCase{1, 1, 10, 10},
                                           // A starved encoder: groups of 60 frames span 7.5 s.
                                           KeptCase{30, 2, 30, 8}, KeptCase{5, 1, 60, 13}, KeptCase{1, 1, 30, 4}));

// The reach the pictures ask for keeps sound older than the age limit.
TEST(AudioRing, KeepsWhatThePicturesNeedBeyondItsAge) {
    struct Case {
        std::optional<int64_t> needed_from;
        int64_t kept_front;  // the oldest chunk still held
    };
    const Case cases[] = {
        {std::nullopt, 9 * kSec},  // the age limit alone: 10 s and a second more
        {9 * kSec, 9 * kSec},      // nothing older needed
        {5 * kSec, 5 * kSec},      // the chunk at 4 s ends where the need starts: let go
        {5 * kSec - 1, 4 * kSec},  // it reaches into the need: kept
        {0, 0},
    };
    for (const auto& c : cases) {
        auto r = ring_with_age(10 * kSec);
        for (int64_t pos = 0; pos <= 20 * kSec; pos += kSec) push_audio_chunk(r, chunk(48000, 1), pos, c.needed_from);
        EXPECT_EQ(r.chunks.front().pos, c.kept_front) << "needed from " << c.needed_from.value_or(-1);
    }
}

// The buffer's reach holds only while pictures come: an encoder that hangs
// must not make the sound pile up behind its last picture.
TEST(AudioRings, FollowTheBuffersReachWhilePicturesCome) {
    SharedReplayBuffer pictures(make_replay_buffer(2, 1));
    auto rings = make_audio_rings({{"Desktop", AudioTarget::desktop, 0}}, 2, pictures.sound_reach());
    const AudioRing& ring = rings->at(0).ring;
    pictures.push(Packet{{0, 0, 0, 1, 0x65}, 0, true});  // one group from 0 s on, growing
    for (int64_t s = 0; s <= 6; ++s) {
        if (s > 0) pictures.push(Packet{{0, 0, 0, 1, 0x41}, s * kSec, false});
        rings->on_packet(0, chunk(48000, 1), static_cast<uint64_t>(s * kSec));
    }
    EXPECT_EQ(ring.chunks.front().pos, 0) << "the group from 0 s is still held";
    // No picture for longer than the kept length: back to the age limit.
    for (int64_t s = 7; s <= 9; ++s) rings->on_packet(0, chunk(48000, 1), static_cast<uint64_t>(s * kSec));
    EXPECT_EQ(ring.chunks.front().pos, 6 * kSec);
}

}  // namespace
}  // namespace brivet
