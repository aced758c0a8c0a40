/*
 * Tests the clip metadata text format. serialize_clip_meta writes compact JSON with a fixed key
 * order, and parse_clip_meta reads either that object or a positional array and refuses anything
 * that breaks the field types or ranges.
 */
#include "library/clip_meta.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivet {
namespace {

// Optional keys are left out when empty, and when both are set foreground_title comes before game.
// Floats always keep a decimal point, so fps 60 is written as 60.0.
TEST(ClipMetaFile, WritesCompactWithOptionalKeysOnlyWhenPresent) {
    ClipMeta m{30.5, 1920, 1080, 60.0, {"Desktop", "Mic"}, std::nullopt, std::nullopt};
    EXPECT_EQ(serialize_clip_meta(m),
              R"({"duration_secs":30.5,"width":1920,"height":1080,"fps":60.0,"tracks":["Desktop","Mic"]})");
    m.game = "Celeste";
    m.tracks.clear();
    EXPECT_EQ(serialize_clip_meta(m),
              R"({"duration_secs":30.5,"width":1920,"height":1080,"fps":60.0,"tracks":[],"game":"Celeste"})");
    m.foreground_title = "T\xC3\xA9";
    EXPECT_EQ(serialize_clip_meta(m),
              "{\"duration_secs\":30.5,\"width\":1920,\"height\":1080,\"fps\":60.0,"
              "\"tracks\":[],\"foreground_title\":\"T\xC3\xA9\",\"game\":\"Celeste\"}");
}

// An infinite duration cannot be written as a JSON number, so it becomes null, which the reader
// then rejects because duration_secs is required.
TEST(ClipMetaFile, NonFiniteFloatIsWrittenAsNullAndThenRefused) {
    ClipMeta m;
    m.duration_secs = std::numeric_limits<double>::infinity();
    auto text = serialize_clip_meta(m);
    EXPECT_EQ(text, R"({"duration_secs":null,"width":0,"height":0,"fps":0.0,"tracks":[]})");
    EXPECT_FALSE(parse_clip_meta(text));
}

// The fps value needs full double precision in the text to compare exactly equal after it is read
// back.
TEST(ClipMetaFile, RoundTrips) {
    ClipMeta m{12.25, 320, 180, 29.97002997002997, {"Track 1", "Mix"}, "window", "game"};
    auto back = parse_clip_meta(serialize_clip_meta(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

// Widths must be whole, non-negative and within 32 bits: 4294967295 passes and 4294967296 fails,
// and 1e3 fails even though it equals a whole number. The array form takes five to seven items, so
// four or eight fail.
TEST(ClipMetaFile, ReadingRules) {
    const std::string base = R"("duration_secs":12,"width":1,"height":2,"fps":30,"tracks":["a"])";
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"{" + base + "}", true},
        {" \t\r\n{" + base + "} \n", true},
        {"{" + base + R"(,"bitrate":{"x":[1,2]}})", true},                   // unknown key ignored
        {"{" + base + R"(,"foreground_title":null})", true},                 // null is absent
        {R"({"duration_secs":1,"width":1,"height":2,"tracks":[]})", false},  // fps missing
        {"{" + base + R"(,"width":3})", false},                              // key twice
        {"{" + base + "}x", false},                                          // trailing data
        {"\xEF\xBB\xBF{" + base + "}", false},                               // byte-order mark
        {R"({"duration_secs":1,"width":1920.5,"height":2,"fps":1,"tracks":[]})", false},
        {R"({"duration_secs":1,"width":-1,"height":2,"fps":1,"tracks":[]})", false},
        {R"({"duration_secs":1,"width":1e3,"height":2,"fps":1,"tracks":[]})", false},
        {R"({"duration_secs":1,"width":4294967296,"height":2,"fps":1,"tracks":[]})", false},
        {R"({"duration_secs":1,"width":4294967295,"height":2,"fps":1,"tracks":[]})", true},
        {R"({"duration_secs":"1","width":1,"height":2,"fps":1,"tracks":[]})", false},
        {R"({"duration_secs":1,"width":1,"height":2,"fps":1,"tracks":[1]})", false},
        {R"({"duration_secs":1,"width":1,"height":2,"fps":1,"tracks":[],"game":5})", false},
        {R"([1,2,3,4.5,["a"]])", true},
        {R"([1,2,3,4.5,["a"],"t","g"])", true},
        {R"([1,2,3,4.5])", false},
        {R"([1,2,3,4.5,[],null,null,null])", false},
        {R"("text")", false},
        {"{\"duration_secs\":1,\"width\":1,\"height\":2,\"fps\":1,\"tracks\":[\"\xFF\"]}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(parse_clip_meta(c.text)), c.ok) << c.text;
}

// In the array form, a null in an optional position leaves that field absent.
TEST(ClipMetaFile, IntegerDurationReadsAsFloatAndArrayFormFillsByPosition) {
    auto m = parse_clip_meta(R"([12,640,360,25,["x"],null,"g"])");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->duration_secs, 12.0);
    EXPECT_EQ(m->width, 640u);
    EXPECT_EQ(m->height, 360u);
    EXPECT_EQ(m->tracks, std::vector<std::string>{"x"});
    EXPECT_FALSE(m->foreground_title);
    EXPECT_EQ(m->game, "g");
}

}  // namespace
}  // namespace brivet
