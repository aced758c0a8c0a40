/*
 * Checks the fixed argument list handed to the probe program and how parse_probe_output turns its
 * JSON into duration, video size, frame rate and audio track names. Values that are missing, badly
 * typed, unparseable or not finite leave 0 in the result rather than failing the parse; only text
 * that is not JSON fails.
 */
#include <gtest/gtest.h>

#include "library/probe.hpp"

namespace brivet {
namespace {

TEST(ProbeOutput, ArgumentListIsFixedWithThePathLast) {
    EXPECT_EQ(probe_arguments("/c/a.mp4"),
              (std::vector<std::string>{"-v", "error", "-show_entries", "format=duration", "-show_entries",
                                        "stream=index,codec_type,width,height,avg_frame_rate", "-show_entries",
                                        "stream_tags=handler_name", "-of", "json", "/c/a.mp4"}));
}

// Only streams whose codec_type is exactly "audio" give tracks; a missing handler name or
// "SoundHandler" becomes "Track N", N being the position among audio streams, so the fourth audio
// stream gives "Track 4", while other names keep their spaces.
TEST(ProbeOutput, ReadsDurationSizeRateAndTrackNames) {
    auto m = parse_probe_output(R"({
      "streams": [
        {"index":0,"codec_type":"video","width":1920,"height":1080,"avg_frame_rate":"30000/1001"},
        {"index":1,"codec_type":"audio","tags":{"handler_name":"SoundHandler"}},
        {"index":2,"codec_type":"audio","tags":{"handler_name":"Mic"}},
        {"index":3,"codec_type":"audio","tags":{"handler_name":" Desk "}},
        {"index":4,"codec_type":"audio"},
        {"index":5,"codec_type":"Audio","tags":{"handler_name":"ignored"}},
        {"index":6,"codec_type":"data"}
      ],
      "format": {"duration": "30.500000"}
    })");
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->duration_secs, 30.5);
    EXPECT_EQ(m->width, 1920u);
    EXPECT_EQ(m->height, 1080u);
    // The rate is the ratio of avg_frame_rate's two numbers, here 30000/1001, about 29.97.
    EXPECT_DOUBLE_EQ(m->fps, 30000.0 / 1001.0);
    EXPECT_EQ(m->tracks, (std::vector<std::string>{"Track 1", "Mic", " Desk ", "Track 4"}));
    EXPECT_FALSE(m->foreground_title);
    // The probe answers no foreground title or game.
    EXPECT_FALSE(m->game);
}

TEST(ProbeOutput, EdgeCases) {
    struct Case {
        const char* json;
        double duration, fps;
        unsigned width, height;
    };
    // In the width -5 case the negative value gives 0, while 4294967297, which is 2^32 + 1, is
    // kept as 1; an unparseable numerator gives a rate of 0, a numerator with an unparseable
    // denominator is kept as 30, a rate with no slash gives 0, and a streams value that is not an
    // array is ignored.
    const Case cases[] = {
        // A duration given as a number, not a string, counts as none.
        {R"({"format":{"duration":12.5},"streams":[]})", 0, 0, 0, 0},
        {R"({"format":{"duration":"abc"}})", 0, 0, 0, 0},
        // Non-finite values are stored as 0.
        {R"({"format":{"duration":"inf"}})", 0, 0, 0, 0},
        {R"({"streams":[{"codec_type":"video","avg_frame_rate":"1e400/1"}]})", 0, 0, 0, 0},
        // 0/0 leaves the rate as it was; a second video stream without a size resets it.
        {R"({"streams":[{"codec_type":"video","width":2,"height":4,"avg_frame_rate":"25/1"},
                        {"codec_type":"video","avg_frame_rate":"0/0"}]})",
         0, 25, 0, 0},
        {R"({"streams":[{"codec_type":"video","width":640,"height":360,"avg_frame_rate":"0/0"}]})", 0, 0, 640, 360},
        {R"({"streams":[{"codec_type":"video","width":-5,"height":4294967297,"avg_frame_rate":"x/2"}]})", 0, 0, 0, 1},
        {R"({"streams":[{"codec_type":"video","avg_frame_rate":"30/y"}]})", 0, 30, 0, 0},
        {R"({"streams":[{"codec_type":"video","avg_frame_rate":"30"}]})", 0, 0, 0, 0},
        {R"({"streams":{"codec_type":"video"}})", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto m = parse_probe_output(c.json);
        ASSERT_TRUE(m) << c.json;
        EXPECT_EQ(m->duration_secs, c.duration) << c.json;
        EXPECT_EQ(m->fps, c.fps) << c.json;
        EXPECT_EQ(m->width, c.width) << c.json;
        EXPECT_EQ(m->height, c.height) << c.json;
    }
    // Text that is not JSON is the one input that fails the parse.
    EXPECT_FALSE(parse_probe_output("not json"));
}

}  // namespace
}  // namespace brivet
