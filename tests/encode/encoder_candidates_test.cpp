/*
 * Checks how `ffmpeg -encoders` listings are parsed, the fixed order of four H.264 candidates
 * (three hardware encoders, then libx264), and the argument vectors built for each. encoding_args
 * puts a raw yuv420p input on pipe:0, then the codec, the GOP, -bf 0, the candidate's own quality
 * arguments, the output pixel format and finally the output arguments passed in. The tests of
 * open_ffmpeg_encoder put a shell script named ffmpeg first on PATH, so the listing it reads is
 * controlled.
 */
#include "encode/fallback/encoder_candidates.hpp"

#include <gtest/gtest.h>

#include "encode/fallback/ffmpeg_encoder.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// The second word of every line with at least two words is kept. That is why the legend line gives
// "=", while the header, the dashes and "lonely" each have one word and give nothing.
TEST(EncoderList, SecondWordOfLinesWithTwoWords) {
    const std::string text =
        "Encoders:\n"
        " V..... = Video\n"
        " ------\n"
        " V....D libx264              libx264 H.264\n"
        " V..... h264_qsv             H.264 (Intel)\n"
        "lonely\n";
    EXPECT_EQ(parse_encoder_list(text), (std::vector<std::string>{"=", "libx264", "h264_qsv"}));
}

TEST(EncoderArgs, LibX264Example) {
    // The third value is the frame rate and the fourth the quality. -g is the frame rate times the
    // fifth value: 60 × 2 = 120.
    EncoderSettings s{1920, 1080, 60, 18, 2};
    // Index 3, the last candidate, is the software encoder.
    const auto& x264 = encoder_candidates()[3];
    EXPECT_EQ(x264.name, "libx264");
    EXPECT_EQ(x264.label, "CPU");
    const std::vector<std::string> expected = {"-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-f",
                                               "rawvideo",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-s",
                                               "1920x1080",
                                               "-r",
                                               "60",
                                               "-i",
                                               "pipe:0",
                                               "-c:v",
                                               "libx264",
                                               "-g",
                                               "120",
                                               "-bf",
                                               "0",
                                               "-preset",
                                               "veryfast",
                                               "-tune",
                                               "zerolatency",
                                               "-crf",
                                               "18",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-bsf:v",
                                               "dump_extra=freq=keyframe",
                                               "-f",
                                               "h264",
                                               "pipe:1"};
    // -g sits at index 16, which the zero-settings check below relies on.
    EXPECT_EQ(encoding_args(x264, s, stream_output_args()), expected);
}

TEST(EncoderArgs, HardwareExtrasAndOrder) {
    const auto c = encoder_candidates();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].name, "h264_amf");
    // Each hardware candidate writes the one quality number into every QP or quality slot it uses.
    EXPECT_EQ(candidate_extra_args(c[0], 20),
              (std::vector<std::string>{"-usage", "lowlatency", "-rc", "cqp", "-qp_i", "20", "-qp_p", "20"}));
    EXPECT_EQ(c[1].label, "Intel QuickSync");
    EXPECT_EQ(candidate_extra_args(c[1], 20), (std::vector<std::string>{"-global_quality", "20", "-look_ahead", "0"}));
    EXPECT_EQ(c[2].label, "NVIDIA");
    EXPECT_EQ(candidate_extra_args(c[2], 20),
              (std::vector<std::string>{"-preset", "p1", "-rc", "constqp", "-qp", "20"}));
    // GOP with zero settings counts them as 1.
    EncoderSettings z{2, 2, 0, 1, 0};
    auto args = encoding_args(c[3], z, {});
    EXPECT_EQ(args[16], "1");
}

// A fake "ffmpeg" on PATH that prints a fixed encoder list.
void write_fake_ffmpeg(const ScratchDir& dir, const std::string& listing) {
    // The quoted heredoc marker keeps the shell from expanding anything in the listing. The script
    // prints the listing whatever arguments it gets.
    const auto path = dir / "ffmpeg";
    testing::spit(path, "#!/bin/sh\ncat <<'LIST'\n" + listing + "\nLIST\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// PATH holds only an empty folder, so ffmpeg cannot be run. That gives the same message as an
// empty listing.
TEST(OpenFfmpegEncoder, NotOnPath) {
    ScratchDir empty;
    ScopedEnv path("PATH", empty.path().string());
    auto r = open_ffmpeg_encoder(EncoderSettings{64, 64, 30, 23, 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "ffmpeg reported no encoders — is ffmpeg on PATH?");
}

TEST(OpenFfmpegEncoder, NoneOfTheCandidatesListed) {
    ScratchDir dir;
    // Encoders are listed, but none of the four candidates is among them. No trial runs, so the
    // "Last attempt" part stays empty.
    write_fake_ffmpeg(dir, " V..... mpeg4   MPEG-4\n V..... libvpx  VP8");
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    auto r = open_ffmpeg_encoder(EncoderSettings{64, 64, 30, 23, 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "no usable H.264 encoder. Last attempt — ");
}

TEST(OpenFfmpegEncoder, EmptyListing) {
    ScratchDir dir;
    // "one" has a single word and the blank line has none, so the parsed list is empty.
    write_fake_ffmpeg(dir, "one\n\n");
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    auto r = open_ffmpeg_encoder(EncoderSettings{64, 64, 30, 23, 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "ffmpeg reported no encoders — is ffmpeg on PATH?");
}

}  // namespace
}  // namespace brivet
