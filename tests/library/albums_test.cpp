/*
 * Tests how the album list is stored as .dulo/albums.json under a folder. Loading a missing file,
 * or one with any content it rejects, gives an empty list and creates nothing. Storing writes
 * pretty-printed JSON. Elements may be objects or two-element arrays, and a single bad element
 * rejects the whole list.
 */
#include "library/albums.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

TEST(AlbumsFile, MissingFileIsAnEmptyListAndCreatesNothing) {
    ScratchDir dir;
    EXPECT_TRUE(load_albums(dir.path()).empty());
    // Loading must not create the .dulo folder as a side effect.
    EXPECT_FALSE(fs::exists(dir / ".dulo"));
}

TEST(AlbumsFile, EmptyListIsWrittenAsBrackets) {
    ScratchDir dir;
    ASSERT_TRUE(store_albums(dir.path(), {}));
    EXPECT_EQ(slurp(dir / ".dulo" / "albums.json"), "[]");
}

TEST(AlbumsFile, ObjectAndArrayElementsRoundTripInThePrettyLayout) {
    ScratchDir dir;
    // The elements show the accepted forms: an object missing id gets an empty id, a two-element
    // array is id then name, unknown keys such as "x" are ignored, and an empty array gives two
    // empty strings. Duplicate ids are kept.
    auto parsed = albums_from_json(Json::parse(R"([{"name":"N"},["i2","M"],{"id":"i2","name":"\u00e9","x":1},[]])"));
    ASSERT_TRUE(parsed);
    std::vector<Album> want = {{"", "N"}, {"i2", "M"}, {"i2", "\xC3\xA9"}, {"", ""}};
    EXPECT_EQ(*parsed, want);
    ASSERT_TRUE(store_albums(dir.path(), *parsed));
    // The stored file is indented by two spaces with no trailing newline. to_json_text gives the
    // compact form.
    EXPECT_EQ(
        slurp(dir / ".dulo" / "albums.json"),
        "[\n  {\n    \"id\": \"\",\n    \"name\": \"N\"\n  },\n  {\n    \"id\": \"i2\",\n    \"name\": \"M\"\n  },\n"
        "  {\n    \"id\": \"i2\",\n    \"name\": \"\xC3\xA9\"\n  },\n  {\n    \"id\": \"\",\n    \"name\": \"\"\n  "
        "}\n]");
    EXPECT_EQ(load_albums(dir.path()), want);
    EXPECT_EQ(to_json_text(albums_to_json(want)),
              "[{\"id\":\"\",\"name\":\"N\"},{\"id\":\"i2\",\"name\":\"M\"},{\"id\":\"i2\",\"name\":\"\xC3\xA9\"},"
              "{\"id\":\"\",\"name\":\"\"}]");
}

TEST(AlbumsFile, OneBadElementInvalidatesTheWholeList) {
    // The rejected texts are a wrong-typed name, a repeated key, a three-element array, a null id,
    // a bare number, a top-level object, a leading byte-order mark and trailing text.
    const char* bad[] = {
        R"([{"id":"a","name":"A"},{"id":"b","name":5}])",
        R"([{"id":"a","id":"b"}])",
        R"([["a","b","c"]])",
        R"([{"id":null}])",
        R"([5])",
        R"({"id":"a"})",
        "\xEF\xBB\xBF[]",
        "[] x",
    };
    ScratchDir dir;
    fs::create_directories(dir / ".dulo");
    for (const char* text : bad) {
        spit(dir / ".dulo" / "albums.json", text);
        EXPECT_TRUE(load_albums(dir.path()).empty()) << text;
    }
    auto err = albums_from_json(Json::parse(R"([true])"));
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().chained(), "invalid type: boolean `true`, expected struct Album");
}

TEST(AlbumsFile, UnwritableFolderFails) {
    ScratchDir dir;
    // .dulo is a plain file, so albums.json cannot be created under it. The error names the target
    // path.
    spit(dir / ".dulo", "a file");
    auto r = store_albums(dir.path(), {{"a", "A"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "could not write " + (dir / ".dulo" / "albums.json").string());
}

}  // namespace
}  // namespace brivet
