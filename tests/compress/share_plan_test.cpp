/*
 * Checks the pure planning steps behind a share copy without running ffmpeg: naming the copy,
 * turning a size limit and clip length into a video bitrate, choosing scale and frame-rate filters
 * and encoder arguments from that bitrate, picking an encoder from ffmpeg's encoder listing plus a
 * trial callback, and reading progress lines. The bitrate from share_video_kbps feeds both
 * share_filters and share_encoder_args, so the first cases follow one value through that chain.
 */
#include "compress/share_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace brivet::compress {
namespace {

TEST(SharePlan, CopyNames) {
    EXPECT_EQ(share_copy_name("/v/Ranked match.mp4", 25), "Ranked match [25MB].mp4");
    // The MB figure in the name is truncated, not rounded: 49.9 gives 49 and 0.5 gives 0.
    EXPECT_EQ(share_copy_name("/v/a.mp4", 49.9), "a [49MB].mp4");
    EXPECT_EQ(share_copy_name("/v/a.mp4", 0.5), "a [0MB].mp4");
    EXPECT_EQ(share_copy_name("/v/noext", 8), "noext [8MB].mp4");
    // An empty stem falls back to "clip".
    EXPECT_EQ(share_copy_name("/v/", 8), "clip [8MB].mp4");
    EXPECT_EQ(share_copy_name("/v/bad\xFF.mp4", 8), "bad\xEF\xBF\xBD [8MB].mp4");
    // A long stem is cut so that the copy and its ".<name>.source.json"
    // record both fit in a file name; bytes that were not UTF-8 grow to three.
    for (const std::string& stem : {std::string(250, 'a'), std::string(200, '\xFF')}) {
        const std::string name = share_copy_name("/v/" + stem + ".mp4", 8);
        EXPECT_TRUE(name.ends_with(" [8MB].mp4")) << name;
        // The record name adds 13 bytes ('.' plus '.source.json') to the copy name. Keeping the
        // total within 255 therefore caps the copy name at 242 bytes.
        const size_t record = name.size() + std::string_view("..source.json").size();
        EXPECT_LE(record, 255u) << name;
        // Each replaced byte grows to three, so a cut at a character boundary may fall up to two
        // bytes short of 255, but never more.
        EXPECT_GE(record, 253u) << name;  // cut no shorter than the last whole character
    }
}

TEST(SharePlan, BitrateFiltersAndEncoderArguments) {
    const double v = share_video_kbps(8, 60);
    // 8 MB over 60 s is 8 × 8000 / 60 = 1066.67 kbps in total. Taking 94% gives 1002.67, and
    // subtracting 128 for audio leaves 874.67.
    EXPECT_NEAR(v, 874.67, 0.01);
    auto x264 = share_encoder_args("libx264", v);
    // The rate is rounded to 875k, and bufsize is twice the unrounded rate: 1749.33 gives 1749k.
    std::vector<std::string> expect = {"-preset", "veryfast", "-b:v", "875k", "-maxrate", "875k", "-bufsize", "1749k"};
    EXPECT_EQ(x264.args, expect);
    // Below 1200 kbps the copy is scaled to 854 wide and limited to 30 fps.
    EXPECT_EQ(share_filters(v), (std::vector<std::string>{"scale=854:-2", "fps=30"}));

    // 8 MB over 600 s works out to about -27.7 kbps, which is clamped up to 150.
    EXPECT_EQ(share_video_kbps(8, 600), 150);  // the floor
    EXPECT_EQ(
        share_encoder_args("h264_qsv", 150).args,
        (std::vector<std::string>{"-preset", "veryfast", "-b:v", "150k", "-maxrate", "150k", "-bufsize", "300k"}));
    // Each hardware encoder gets its own preset and rate-control flags ahead of the shared
    // -b:v/-maxrate/-bufsize trio.
    EXPECT_EQ(share_encoder_args("h264_nvenc", 1000).args,
              (std::vector<std::string>{"-preset", "p4", "-rc", "vbr", "-b:v", "1000k", "-maxrate", "1000k", "-bufsize",
                                        "2000k"}));
    EXPECT_EQ(share_encoder_args("h264_amf", 1000).args,
              (std::vector<std::string>{"-usage", "transcoding", "-rc", "vbr_peak", "-b:v", "1000k", "-maxrate",
                                        "1000k", "-bufsize", "2000k"}));
    // Unprobed clips count as one second long.
    EXPECT_NEAR(share_video_kbps(1, 0), 8000 * 0.94 - 128, 1e-9);

    // The cut points seen here: under 1200 gives 854 wide at 30 fps, 1200 gives 1280 wide at 30
    // fps, 2600 gives 1600 wide at the source rate, and 6000 adds no filters.
    EXPECT_EQ(share_filters(1199.9), (std::vector<std::string>{"scale=854:-2", "fps=30"}));
    EXPECT_EQ(share_filters(1200), (std::vector<std::string>{"scale=1280:-2", "fps=30"}));
    EXPECT_EQ(share_filters(2600), (std::vector<std::string>{"scale=1600:-2"}));
    EXPECT_TRUE(share_filters(6000).empty());
}

TEST(SharePlan, EncoderPreferenceNeedsListingAndTrial) {
    auto all = [](const std::string&) { return true; };
    auto none = [](const std::string&) { return false; };
    // The listing can be ffmpeg's column form or a bare list. When every trial passes, the
    // hardware encoder found wins over h264_qsv and libx264 in both of these cases.
    EXPECT_EQ(first_usable_encoder(" V..... h264_amf\n V..... h264_qsv\n V..... libx264\n", all), "h264_amf");
    EXPECT_EQ(first_usable_encoder("h264_nvenc h264_qsv libx264", all), "h264_nvenc");
    EXPECT_EQ(first_usable_encoder("h264_nvenc h264_qsv libx264", [](const std::string& n) { return n == "libx264"; }),
              "libx264");
    // An empty listing, or every trial failing, falls back to libx264.
    EXPECT_EQ(first_usable_encoder("", all), "libx264");
    EXPECT_EQ(first_usable_encoder("h264_nvenc", none), "libx264");
}

TEST(SharePlan, ProgressLines) {
    EXPECT_EQ(progress_out_time_us("out_time_us=30000000"), 30000000.0);
    // Spaces around the value are allowed. The key must match exactly, including case, and N/A
    // yields no value.
    EXPECT_EQ(progress_out_time_us("out_time_us= 12 "), 12.0);
    EXPECT_FALSE(progress_out_time_us("out_time_us=N/A"));
    EXPECT_FALSE(progress_out_time_us("out_time_ms=5"));
    EXPECT_FALSE(progress_out_time_us("OUT_TIME_US=5"));
    // 30 s out of 60 gives 50%. The result is clamped to the range 0 to 99, so 100 is left for the
    // caller to send when it finishes.
    EXPECT_DOUBLE_EQ(progress_percent(30'000'000, 60), 50);
    EXPECT_DOUBLE_EQ(progress_percent(-5, 60), 0);
    EXPECT_DOUBLE_EQ(progress_percent(120'000'000, 60), 99);
    // With a duration of 0, even 1000 µs reports the 99 cap.
    EXPECT_DOUBLE_EQ(progress_percent(1000, 0), 99);  // unprobed: 0.001 s
}

TEST(SharePlan, ShortestDecimal) {
    // Trailing zeros are dropped, and even 1e-6 is written out in plain digits with no exponent.
    EXPECT_EQ(shortest_decimal(8.0), "8");
    EXPECT_EQ(shortest_decimal(7.5), "7.5");
    EXPECT_EQ(shortest_decimal(49.9), "49.9");
    EXPECT_EQ(shortest_decimal(0.000001), "0.000001");
}

}  // namespace
}  // namespace brivet::compress
