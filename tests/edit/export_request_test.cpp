/*
 * Tests the boundary between the page's JSON and an ExportRequest. read_export_request requires
 * some keys, defaults others, ignores unknown ones and reports each refusal as one exact message
 * naming the key or the bad value. active_edit_tracks filters tracks by mute flag and gain, and
 * check_page_output_name limits the output to a bare file name. The messages are compared in full,
 * so their wording is part of the contract.
 */
#include "edit/export_request.hpp"

#include <gtest/gtest.h>

namespace brivet::edit {
namespace {

// A parse failure is recorded as a test failure, and an empty Json is returned so
// read_export_request still runs and reports its own error.
Json parse(const char* text) {
    auto j = parse_json_strict(text);
    EXPECT_TRUE(j) << text;
    return j ? *j : Json();
}

// Only the required keys; mutedSegments, targetSizeMb and replaceOriginal are left out to exercise
// their defaults.
const char* kMinimal = R"({"source":"/c/a.mp4","segments":[{"start":0,"end":2.5}],
    "tracks":[{"index":1,"name":"Mic","gain":1,"muted":false}],"mixDown":false,"output":"cut.mp4"})";

// Absent optional keys give empty mute lists, no size target and no replace.
TEST(ExportRequest, ReadsRequiredFieldsAndDefaults) {
    auto r = read_export_request(parse(kMinimal));
    ASSERT_TRUE(r) << r.error().chained();
    EXPECT_EQ(r->source, "/c/a.mp4");
    ASSERT_EQ(r->segments.size(), 1u);
    EXPECT_DOUBLE_EQ(r->segments[0].end, 2.5);
    ASSERT_EQ(r->tracks.size(), 1u);
    EXPECT_EQ(r->tracks[0].index, 1u);
    EXPECT_EQ(r->tracks[0].name, "Mic");
    EXPECT_TRUE(r->tracks[0].muted_segments.empty());
    EXPECT_FALSE(r->target_size_mb.has_value());
    EXPECT_FALSE(r->replace_original);
    EXPECT_EQ(r->output, "cut.mp4");
}

// Unknown keys at any depth are ignored. A targetSizeMb of 0 stays a present value rather than
// meaning absent.
TEST(ExportRequest, OptionalAndExtraKeys) {
    auto r = read_export_request(parse(R"({"source":"a","segments":[{"start":3,"end":4,"x":1}],"tracks":[
        {"index":0,"name":"D","gain":0.5,"muted":true,"mutedSegments":[{"start":1,"end":2}],"colour":"red"}],
        "mixDown":true,"output":"o","targetSizeMb":0,"replaceOriginal":true,"extra":[null]})"));
    ASSERT_TRUE(r) << r.error().chained();
    EXPECT_DOUBLE_EQ(r->segments[0].start, 3.0);  // an integer where a float is expected
    ASSERT_TRUE(r->target_size_mb.has_value());
    EXPECT_EQ(*r->target_size_mb, 0.0);
    EXPECT_TRUE(r->replace_original);
    EXPECT_EQ(r->tracks[0].muted_segments.size(), 1u);
    EXPECT_FLOAT_EQ(r->tracks[0].gain, 0.5f);

    // A null targetSizeMb reads as absent, unlike a null replaceOriginal or mutedSegments, which
    // are refused below.
    auto null_target = read_export_request(parse(R"({"source":"a","segments":[],"tracks":[],"mixDown":false,
        "output":"o","targetSizeMb":null})"));
    ASSERT_TRUE(null_target);
    EXPECT_FALSE(null_target->target_size_mb.has_value());
}

// The index must be a non-negative integer, so 1.0 is refused by type and -1 by value. The gain
// must fit a finite f32, so 1e39, beyond the float range, is refused.
TEST(ExportRequest, RefusalsNameTheProblem) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"source":"a","segments":[],"tracks":[],"output":"o"})", "missing field `mixDown`"},
        {R"({"segments":[],"tracks":[],"output":"o"})", "missing field `source`"},
        {R"({"source":"a","tracks":[],"mixDown":true})", "missing field `segments`"},
        {R"({"source":"a","segments":[],"tracks":[],"mixDown":true})", "missing field `output`"},
        {R"({"source":"a","segments":[{"end":1}],"tracks":[],"mixDown":true,"output":"o"})", "missing field `start`"},
        {R"({"source":"a","segments":[],"tracks":[{"name":"x","gain":1,"muted":false}],"mixDown":true,"output":"o"})",
         "missing field `index`"},
        {R"({"source":"a","segments":[],"tracks":[{"index":0,"name":"x","muted":false}],"mixDown":true,"output":"o"})",
         "missing field `gain`"},
        {R"({"source":"a","segments":[],"tracks":[{"index":1.0,"name":"x","gain":1,"muted":false}],"mixDown":true,
            "output":"o"})",
         "invalid type: floating point `1.0`, expected u64"},
        {R"({"source":"a","segments":[],"tracks":[{"index":-1,"name":"x","gain":1,"muted":false}],"mixDown":true,
            "output":"o"})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"source":"a","segments":[],"tracks":[],"mixDown":"yes","output":"o"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"source":"a","segments":[],"tracks":[],"mixDown":true,"output":"o","replaceOriginal":null})",
         "invalid type: null, expected a boolean"},
        {R"({"source":"a","segments":[],"tracks":[{"index":0,"name":"x","gain":1,"muted":false,"mutedSegments":null}],
            "mixDown":true,"output":"o"})",
         "invalid type: null, expected a sequence"},
        {R"({"source":"a","segments":[],"tracks":[{"index":0,"name":"x","gain":1e39,"muted":false}],"mixDown":true,
            "output":"o"})",
         "invalid value: floating point `1e+39`, expected a finite f32"},
    };
    // Every case must fail, and the chained error text must equal the expected message exactly.
    for (const auto& c : cases) {
        auto r = read_export_request(parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().chained(), c.message) << c.json;
    }
}

TEST(ExportRequest, ActiveTracksInRequestOrder) {
    std::vector<EditTrack> tracks = {
        {0, "quiet", 0.0001f, false, {}},  {1, "just", 0.00011f, false, {}}, {2, "muted", 2.0f, true, {}},
        {3, "negative", -1.0f, false, {}}, {4, "loud", 1.0f, false, {}},
    };
    auto active = active_edit_tracks(tracks);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0]->name, "just");
    EXPECT_EQ(active[1]->name, "loud");
    EXPECT_TRUE(active_edit_tracks({}).empty());
}

// Leading dots and characters such as ":", "*" and "?" are accepted. Empty, ".", "..", any "/" or
// "\" separator, a trailing slash or an embedded NUL is refused, and the message ends with the
// name as given.
TEST(ExportRequest, PageOutputNamesAreBareFileNames) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"cut.mp4", true},
        {"Round 3 edit.mp4", true},
        {"...mp4", true},
        {".hidden.mp4", true},
        {"a:b*?.mp4", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.mp4", false},
        {"../../etc/x.mp4", false},
        {"/tmp/x.mp4", false},
        {"sub/x.mp4", false},
        {"x.mp4/", false},
        {"..\\x.mp4", false},
        {"C:\\clips\\x.mp4", false},
        {std::string("a\0/b.mp4", 8), false},
    };
    // The explicit length 8 keeps the NUL inside the name; a plain C string would stop at it.
    for (const auto& c : cases) {
        auto r = check_page_output_name(c.name);
        EXPECT_EQ(r.has_value(), c.accepted) << c.name;
        if (!r) {
            EXPECT_EQ(r.error().chained(), "the export name must be a file name without a folder: " + c.name);
        }
    }
}

}  // namespace
}  // namespace brivet::edit
