/*
 * Checks the argument lists built for ffmpeg when a clip is saved. audio_stream_plans turns the
 * written WAV tracks into a mix stream plus one stream per track, aac_encode_args encodes one plan
 * to an m4a, and mux_args copies the video transport stream and every sound stream into one mp4
 * with titles, handler names and dispositions. mix_set decides which tracks the mix holds and
 * mix_gain its volume; the lists are compared as space-joined strings.
 */
#include "save/mux_args.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace brivet {
namespace {

// Each track gets /tmp/dulo-1/trackK.wav, the given name and index K in list order.
std::vector<WrittenTrack> written(std::initializer_list<const char*> names) {
    std::vector<WrittenTrack> out;
    size_t k = 0;
    for (const char* n : names) {
        out.push_back({fs::path("/tmp/dulo-1") / ("track" + std::to_string(k) + ".wav"), n, k});
        ++k;
    }
    return out;
}

// Joins with single spaces; a space inside one argument cannot be told apart here, so argument
// bounds are checked separately where it matters.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& a : v) s += (s.empty() ? "" : " ") + a;
    return s;
}

// Plan 0 is the mix of both inputs (amix with normalize=0, then the gain printed with six
// decimals); plans 1 and 2 map one WAV each straight through.
TEST(MuxArgs, WorkedExampleDesktopAndMic) {
    const auto plans = audio_stream_plans(written({"Desktop", "Mic"}), 1.0f);
    ASSERT_EQ(plans.size(), 3u);
    EXPECT_EQ(joined(aac_encode_args(plans[0], "/tmp/dulo-1/audio0.m4a")),
              "-y -loglevel error -i /tmp/dulo-1/track0.wav -i /tmp/dulo-1/track1.wav -filter_complex "
              "[0:a][1:a]amix=inputs=2:duration=longest:normalize=0,volume=1.000000[mix] -map [mix] "
              "-c:a aac -b:a 192k -f mp4 /tmp/dulo-1/audio0.m4a");
    EXPECT_EQ(joined(aac_encode_args(plans[2], "/tmp/dulo-1/audio2.m4a")),
              "-y -loglevel error -i /tmp/dulo-1/track1.wav -map 0:a -c:a aac -b:a 192k -f mp4 /tmp/dulo-1/audio2.m4a");
    EXPECT_EQ(plans[1].name, "Desktop");
    EXPECT_EQ(plans[2].name, "Mic");

    // Video is input 0 and sound stream n is input n + 1; each stream gets title and handler_name,
    // and only the first is marked default.
    const auto args = mux_args(
        {"/tmp/dulo-1/video.ts",
         {{"/tmp/dulo-1/audio0.m4a", "Mix"}, {"/tmp/dulo-1/audio1.m4a", "Desktop"}, {"/tmp/dulo-1/audio2.m4a", "Mic"}},
         "/clips/c.mp4"});
    EXPECT_EQ(joined(args),
              "-y -loglevel error -f mpegts -i /tmp/dulo-1/video.ts -i /tmp/dulo-1/audio0.m4a "
              "-i /tmp/dulo-1/audio1.m4a -i /tmp/dulo-1/audio2.m4a -map 0:v -map 1:a -map 2:a -map 3:a -c copy "
              "-metadata:s:a:0 title=Mix -metadata:s:a:0 handler_name=Mix "
              "-metadata:s:a:1 title=Desktop -metadata:s:a:1 handler_name=Desktop -metadata:s:a:2 title=Mic "
              "-metadata:s:a:2 handler_name=Mic -disposition:a:0 default -disposition:a:1 0 -disposition:a:2 0 "
              "-movflags +faststart -f mp4 /clips/c.mp4");
}

// A single track needs no mix plan and no disposition arguments.
TEST(MuxArgs, OneTrackHasNoMixNoDisposition) {
    const auto plans = audio_stream_plans(written({"My Game"}), 1.0f);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].name, "My Game");
    EXPECT_TRUE(plans[0].filter.empty());
    const auto args = mux_args({"/t/video.ts", {{"/t/audio0.m4a", "My Game"}}, "/clips/a b.mp4"});
    EXPECT_EQ(joined(args),
              "-y -loglevel error -f mpegts -i /t/video.ts -i /t/audio0.m4a -map 0:v -map 1:a -c copy "
              "-metadata:s:a:0 title=My Game -metadata:s:a:0 handler_name=My Game "
              "-movflags +faststart -f mp4 /clips/a b.mp4");
    EXPECT_EQ(args.back(), "/clips/a b.mp4");  // one argument, no quoting
}

// 1696 / 48000 = 0.0353333 s prints as -0.035333 and 1024 / 48000 = 0.0213333 s as -0.021333; an
// input given a frame count is read as raw "-f aac" behind its offset, while the m4a without one
// keeps a plain "-i".
TEST(MuxArgs, CopiedPacketsStartEarlyByTheFramesBeforeTheClip) {
    // 1696 frames at 48 kHz are 35.333 ms: the edit list then skips exactly
    // them (ffmpeg rounds the microseconds back to the nearest frame).
    const auto args =
        mux_args({"/t/video.ts",
                  {{"/t/audio0.aac", "Mix", 1696}, {"/t/audio1.m4a", "Desktop"}, {"/t/audio2.aac", "Mic", 1024}},
                  "/c.mp4"});
    EXPECT_EQ(joined(args),
              "-y -loglevel error -f mpegts -i /t/video.ts -itsoffset -0.035333 -f aac -i /t/audio0.aac "
              "-i /t/audio1.m4a -itsoffset -0.021333 -f aac -i /t/audio2.aac -map 0:v -map 1:a -map 2:a -map 3:a "
              "-c copy -metadata:s:a:0 title=Mix -metadata:s:a:0 handler_name=Mix "
              "-metadata:s:a:1 title=Desktop -metadata:s:a:1 handler_name=Desktop -metadata:s:a:2 title=Mic "
              "-metadata:s:a:2 handler_name=Mic -disposition:a:0 default -disposition:a:1 0 -disposition:a:2 0 "
              "-movflags +faststart -f mp4 /c.mp4");
}

// With no sound only the video stream is mapped and copied.
TEST(MuxArgs, NoTracks) {
    EXPECT_TRUE(audio_stream_plans({}, 1.0f).empty());
    EXPECT_EQ(joined(mux_args({"/t/video.ts", {}, "/c.mp4"})),
              "-y -loglevel error -f mpegts -i /t/video.ts -map 0:v -c copy -movflags +faststart -f mp4 /c.mp4");
}

// The track names, the expected indices of the mix members, and the start the mix filter must
// have.
struct MixCase {
    std::vector<std::string> names;
    std::vector<size_t> set;
    std::string filter_prefix;
};

class MixSet : public ::testing::TestWithParam<MixCase> {};

// Plan 0 takes the member WAVs in mix_set order, and each later plan i + 1 holds track i alone.
TEST_P(MixSet, MembersAndFilter) {
    const auto& c = GetParam();
    EXPECT_EQ(mix_set(c.names), c.set);
    std::vector<WrittenTrack> w;
    for (size_t i = 0; i < c.names.size(); ++i) w.push_back({"/t/track" + std::to_string(i) + ".wav", c.names[i], i});
    const auto plans = audio_stream_plans(w, 1.0f);
    ASSERT_EQ(plans.size(), c.names.size() + 1);
    EXPECT_EQ(plans[0].name, "Mix");
    EXPECT_TRUE(plans[0].filter.starts_with(c.filter_prefix)) << plans[0].filter;
    ASSERT_EQ(plans[0].inputs.size(), c.set.size());
    for (size_t i = 0; i < c.set.size(); ++i) EXPECT_EQ(plans[0].inputs[i], w[c.set[i]].path);
    // Each stream names the tracks it is made of (the key of its copy from
    // the sound encoded while recording).
    EXPECT_EQ(plans[0].tracks, c.set);
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(plans[i + 1].tracks, std::vector<size_t>{i});
}

// In these cases Discord stays out of the mix when Desktop or Mic is present but joins with
// Spotify; one member gives anull rather than amix; of the repeated names, index 2 is left out;
// and lowercase "desktop" joins with Mic.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixSet,
    ::testing::Values(MixCase{{"Discord", "Desktop", "Mic"}, {1, 2}, "[0:a][1:a]amix=inputs=2"},
                      MixCase{{"Discord", "Spotify"}, {0, 1}, "[0:a][1:a]amix=inputs=2"},
                      MixCase{{"Discord", "Desktop"}, {1}, "[0:a]anull[mix]"},
                      MixCase{{"Mic", "Desktop", "Desktop", "Mic"}, {0, 1, 3}, "[0:a][1:a][2:a]amix=inputs=3"},
                      MixCase{{"desktop", "Mic"}, {0, 1}, "[0:a][1:a]amix=inputs=2"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MixGain, PeakAboveLimitScalesDown) {
    const std::vector<float> a = {0.98f, 0.1f, -0.2f};
    const std::vector<float> b = {0.98f, 0.1f};
    EXPECT_FLOAT_EQ(mix_gain({&a, &b}), 0.5f);
    const auto plans = audio_stream_plans(written({"Desktop", "Mic"}), mix_gain({&a, &b}));
    EXPECT_TRUE(plans[0].filter.ends_with("volume=0.500000[mix]")) << plans[0].filter;

    const std::vector<float> quiet = {0.5f, -0.25f};
    const std::vector<float> quiet2 = {0.0f};
    EXPECT_EQ(mix_gain({&quiet, &quiet2}), 1.0f);
}

// The largest magnitude counts, whatever its sign: -1.96, at an index only b has, gives 0.98 /
// 1.96, and b's 5.0 at index 0 does not count.
TEST(MixGain, NegativePeakNanSkippedAndLongestCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> a = {nan, -0.7f};
    const std::vector<float> b = {5.0f, -0.7f, 0.0f, -1.96f};
    // Index 0 is NaN (skipped); index 1 sums to -1.4; index 3 exists in b only.
    EXPECT_FLOAT_EQ(mix_gain({&a, &b}), 0.98f / 1.96f);
    EXPECT_EQ(mix_gain({}), 1.0f);
}

// longest_track_frames counts frames rather than samples: the mono track's 7 samples are 7 frames
// and come out longest, ahead of the 10 samples on the default channel count; with no tracks there
// is no answer.
TEST(MuxHelpers, MetadataLabelsAndLongest) {
    EXPECT_EQ(track_metadata_args(3, "Game"),
              (std::vector<std::string>{"-metadata:s:a:3", "title=Game", "-metadata:s:a:3", "handler_name=Game"}));
    EXPECT_EQ(mix_input_labels({0, 2}), "[0:a][2:a]");
    EXPECT_FALSE(longest_track_frames({}));
    std::vector<AudioTrack> tracks(2);
    tracks[0].samples.resize(10);
    tracks[1].samples.resize(7);
    tracks[1].channels = 1;
    EXPECT_EQ(longest_track_frames(tracks), 7u);
}

}  // namespace
}  // namespace brivet
