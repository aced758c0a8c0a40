/*
 * Checks the per-clip user record: its exact pretty and compact JSON forms, the parse rules, and
 * the read/write cycle. For a clip path the record lives in ".dulo/<stem>.user.json" beside the
 * clip. Writing an all-default record deletes the file, and an unreadable record reads as the
 * default.
 */
#include "library/user_meta.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Field order is favorite, tags, notes, game, transcript, albums, with two-space indentation. A
// newline inside a tag is escaped, while non-ASCII bytes are written raw.
TEST(UserMetaFile, PrettyLayoutIsExact) {
    UserMeta m;
    m.favorite = true;
    m.tags = {"\xC3\xA9", "x\ny"};
    EXPECT_EQ(serialize_user_meta_pretty(m),
              "{\n  \"favorite\": true,\n  \"tags\": [\n    \"\xC3\xA9\",\n    \"x\\ny\"\n  ],\n  \"notes\": \"\",\n"
              "  \"game\": \"\",\n  \"transcript\": \"\",\n  \"albums\": []\n}");
    EXPECT_EQ(to_json_text(user_meta_to_json(UserMeta{})),
              R"({"favorite":false,"tags":[],"notes":"","game":"","transcript":"","albums":[]})");
}

TEST(UserMetaFile, ReadingRules) {
    struct Case {
        std::string text;
        bool ok;
    };
    // Unknown keys are ignored, but wrong types, null strings and duplicate keys fail. The array
    // form fills fields in order, defaults any missing trailing ones and rejects a seventh
    // element. Trailing whitespace passes, while trailing text, a byte-order mark or invalid UTF-8
    // fails.
    const Case cases[] = {
        {R"({})", true},
        {R"({"favorite":true,"extra":[1,{"a":null}]})", true},
        {R"({"favorite":"yes","tags":["a"]})", false},
        {R"({"notes":null})", false},
        {R"({"tags":["a",1]})", false},
        {R"({"notes":"a","notes":"b"})", false},
        {R"([true])", true},
        {R"([false,[],"","","",[]])", true},
        {R"([false,[],"","","",[],1])", false},
        {R"("text")", false},
        {R"(null)", false},
        {"{} \n\t\r", true},
        {"{} x", false},
        {"\xEF\xBB\xBF{}", false},
        {"{\"notes\":\"\xFF\"}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(parse_user_meta(c.text)), c.ok) << c.text;

    auto wrong = parse_user_meta(R"(5)");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().chained(), "invalid type: integer `5`, expected struct UserMeta");

    auto arr = parse_user_meta(R"([true])");
    ASSERT_TRUE(arr);
    EXPECT_TRUE(arr->favorite);
    EXPECT_TRUE(arr->tags.empty());
}

TEST(UserMetaFile, WriteReadDeleteCycle) {
    ScratchDir dir;
    // Only the last extension is dropped, so "a.b.mp4" maps to "a.b.user.json".
    auto clip = dir / "a.b.mp4";  // need not exist
    auto side = dir / ".dulo" / "a.b.user.json";

    // Empty record: nothing is created, not even the data folder.
    ASSERT_TRUE(write_user_meta(clip, UserMeta{}));
    EXPECT_FALSE(fs::exists(dir / ".dulo"));

    UserMeta m;
    m.notes = " ";  // one space is content
    // Duplicate tags are kept as given, since the record read back must equal m exactly.
    m.tags = {"b", "a", "b"};
    m.albums = {"id1"};
    m.transcript = "hello";
    ASSERT_TRUE(write_user_meta(clip, m));
    ASSERT_TRUE(fs::exists(side));
    EXPECT_EQ(read_user_meta(clip), m);

    ASSERT_TRUE(write_user_meta(clip, UserMeta{}));
    EXPECT_FALSE(fs::exists(side));
    EXPECT_EQ(read_user_meta(clip), UserMeta{});
}

// One wrongly typed field discards the whole record, including the tag "kept?". An unknown field
// is ignored on read and does not survive the rewrite.
TEST(UserMetaFile, BadSideFileReadsAsDefaultAndIsReplacedWhole) {
    ScratchDir dir;
    auto clip = dir / "abc";
    fs::create_directories(dir / ".dulo");
    spit(dir / ".dulo" / "abc.user.json", R"({"favorite":"yes","tags":["kept?"]})");
    EXPECT_EQ(read_user_meta(clip), UserMeta{});

    spit(dir / ".dulo" / "abc.user.json", R"({"favorite":true,"bitrate":5})");
    auto m = read_user_meta(clip);
    EXPECT_TRUE(m.favorite);
    ASSERT_TRUE(write_user_meta(clip, m));
    EXPECT_EQ(slurp(dir / ".dulo" / "abc.user.json").find("bitrate"), std::string::npos);
}

TEST(UserMetaFile, WriteFailures) {
    UserMeta fav;
    fav.favorite = true;
    EXPECT_EQ(write_user_meta("/", fav).error().chained(), "clip path has no parent");
    ScratchDir dir;
    spit(dir / ".dulo", "a file where the data folder should be");
    auto r = write_user_meta(dir / "a.mp4", fav);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "could not write " + (dir / ".dulo" / "a.user.json").string());
}

}  // namespace
}  // namespace brivet
