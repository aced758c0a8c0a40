/*
 * Tests the pure path rules of the clip folder layout: which names count as clips, where each
 * clip's side files live (a .dulo folder in the clip's own folder, named from the clip's stem),
 * and the trash folder under that data folder.
 */
#include "library/clip_layout.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

// Only a non-empty stem before a final .mp4 matches, in any letter case. A trailing separator
// still counts, but a trailing space, an extra ending or a bare ".mp4" does not.
TEST(ClipLayout, ClipRuleIsTheMp4ExtensionInAnyAsciiCase) {
    struct Case {
        const char* name;
        bool clip;
    };
    const Case cases[] = {
        {"a.mp4", true},   {"Clip.MP4", true}, {"x.Mp4", true},      {"a.b.mp4", true}, {"old.mp4/", true},
        {".mp4", false},   {"a.mp4 ", false},  {"a.mp4.tmp", false}, {"a.mp3", false},  {"mp4", false},
        {"a.mp44", false}, {"/", false},       {"", false},          {"dir/..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_clip_file(c.name), c.clip) << c.name;
}

TEST(ClipLayout, SideFilesLieInTheDataFolderOfTheClipsOwnFolder) {
    auto p = clip_meta_paths("/clips/Clip.MP4");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->thumbnail, fs::path("/clips/.dulo/Clip.jpg"));
    EXPECT_EQ(p->metadata, fs::path("/clips/.dulo/Clip.json"));

    // A trashed clip is treated like any other clip, so its data folder nests inside the trash.
    auto in_trash = clip_meta_paths("/clips/.dulo/trash/a.mp4");
    ASSERT_TRUE(in_trash);
    EXPECT_EQ(in_trash->thumbnail, fs::path("/clips/.dulo/trash/.dulo/a.jpg"));
    EXPECT_EQ(in_trash->metadata, fs::path("/clips/.dulo/trash/.dulo/a.json"));

    // Only the last extension is cut, and a name with no extension keeps its whole stem.
    EXPECT_EQ(user_meta_path("/c/a.b.mp4"), fs::path("/c/.dulo/a.b.user.json"));
    EXPECT_EQ(user_meta_path("/c/abc"), fs::path("/c/.dulo/abc.user.json"));
    EXPECT_EQ(upload_marker_path("/c/a.mp4"), fs::path("/c/.dulo/a.url"));
    // A bare name has an empty parent: the side file is relative.
    EXPECT_EQ(upload_marker_path("a.mp4"), fs::path(".dulo/a.url"));
}

TEST(ClipLayout, NoSideFilesWithoutParentOrName) {
    EXPECT_FALSE(clip_meta_paths(""));
    EXPECT_FALSE(clip_meta_paths("/"));
    EXPECT_FALSE(user_meta_path("/clips/.."));
}

TEST(ClipLayout, StemBytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(clip_stem_text("/c/a\xFF.mp4"), "a\xEF\xBF\xBD");
    EXPECT_EQ(user_meta_path("/c/a\xFF.mp4"), fs::path("/c/.dulo/a\xEF\xBF\xBD.user.json"));
}

TEST(ClipLayout, TrashFolderOfAClipFolder) { EXPECT_EQ(trash_folder("/clips"), fs::path("/clips/.dulo/trash")); }

}  // namespace
}  // namespace brivet
