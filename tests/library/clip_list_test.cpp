/*
 * Tests listing a clip folder. list_clip_files picks the clip entries newest first with their size
 * and time, read_clip_info adds the side files from the .dulo folder, and clip_list_json and
 * clip_info_to_json turn the result into the answer text. Each test builds its folder in a fresh
 * scratch directory, and names that are not UTF-8 are listed but must be dropped before JSON can
 * be made.
 */
#include "library/clip_list.hpp"

#include <gtest/gtest.h>

#include "library/clip_fixture.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::set_mtime;
using testing::spit;

class ClipList : public ::testing::Test {
protected:
    ScratchDir dir;
    // Writes a file directly in the scratch folder and dates it, so the listing order can be set
    // file by file.
    fs::path add(const std::string& name, const std::string& bytes, long long mtime) {
        auto p = dir / name;
        spit(p, bytes);
        set_mtime(p, mtime);
        return p;
    }
    // Writes a side file into the data folder, creating that folder first.
    void side(const std::string& name, const std::string& bytes) {
        fs::create_directories(dir / ".dulo");
        spit(dir / ".dulo" / name, bytes);
    }
};

TEST_F(ClipList, EmptyOrMissingFolderGivesNothing) {
    EXPECT_TRUE(list_clip_files(dir.path()).empty());
    EXPECT_TRUE(list_clip_files(dir / "missing").empty());
    // An empty list still serializes, as an empty JSON array.
    EXPECT_EQ(clip_list_json(list_clip_files(dir / "missing")).value(), "[]");
}

// The expected order by time is New 3000, mid 2000, the folder 1500, old 1000, and before1970 last
// with its negative time read as 0. notes.txt, the .tmp file and the side file are left out. The
// byte total of 33 is old 10 + New 20 + mid 1 + before1970 2, so the folder adds nothing.
TEST_F(ClipList, ListsClipsNewestFirstWithEntryFacts) {
    add("old.mp4", "0123456789", 1000);
    add("New.MP4", "01234567890123456789", 3000);
    add("mid.mp4", "x", 2000);
    add("notes.txt", "x", 5000);
    add("a.mp4.tmp", "x", 5000);
    add("before1970.mp4", "xy", -100);
    fs::create_directory(dir / "folder.mp4");
    set_mtime(dir / "folder.mp4", 1500);
    side("stale.mp4", "side files are not listed");

    auto clips = list_clip_files(dir.path());
    std::vector<std::string> names;
    for (const auto& c : clips) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"New", "mid", "folder", "old", "before1970"}));
    EXPECT_EQ(clips[0].size_bytes, 20u);
    EXPECT_EQ(clips[0].modified, 3000u);
    EXPECT_EQ(clips[0].path, dir / "New.MP4");
    EXPECT_EQ(clips[2].size_bytes, 0u);  // a folder
    EXPECT_EQ(clips[4].modified, 0u);    // dated before 1970
    EXPECT_EQ(clip_folder_bytes(dir.path()), 33u);
}

// With all times equal, the result must match raw directory iteration, so the sort has to be
// stable.
TEST_F(ClipList, EqualTimesKeepTheDirectoryOrder) {
    for (int i = 0; i < 8; ++i) add(fmt::format("c{}.mp4", i), "x", 1000);
    std::vector<fs::path> listed;
    for (auto it = fs::directory_iterator(dir.path()); it != fs::directory_iterator(); ++it)
        listed.push_back(it->path());
    std::vector<fs::path> got;
    for (const auto& c : list_clip_files(dir.path())) got.push_back(c.path);
    EXPECT_EQ(got, listed);
}

// The .url marker is trimmed of surrounding whitespace. Whole-number fps and duration come back as
// floats in the JSON, and the unset user fields appear with their defaults.
TEST_F(ClipList, SideFieldsAndTheirJson) {
    auto clip = add("a.mp4", "abc", 1234);
    side("a.jpg", "jpeg");
    side("a.json", R"({"duration_secs":2,"width":320,"height":180,"fps":30,"tracks":["Mix"],"game":"G"})");
    side("a.url", " \n https://bucket/a.mp4 \t\n");
    side("a.user.json", R"({"favorite":true})");

    auto info = read_clip_info(clip);
    EXPECT_EQ(info.thumbnail, dir / ".dulo" / "a.jpg");
    ASSERT_TRUE(info.meta);
    EXPECT_EQ(info.meta->game, "G");
    EXPECT_EQ(info.uploaded_url, "https://bucket/a.mp4");
    EXPECT_TRUE(info.user.favorite);

    auto json = clip_list_json({info});
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, fmt::format(R"([{{"path":"{0}/a.mp4","name":"a","size_bytes":3,"modified":1234,)"
                                 R"("thumbnail":"{0}/.dulo/a.jpg","meta":{{"duration_secs":2.0,"width":320,)"
                                 R"("height":180,"fps":30.0,"tracks":["Mix"],"game":"G"}},)"
                                 R"("uploaded_url":"https://bucket/a.mp4","user":{{"favorite":true,"tags":[],)"
                                 R"("notes":"","game":"","transcript":"","albums":[]}}}}])",
                                 dir.path().string()));
}

// Metadata without tracks is rejected as a whole. A blank marker counts as uploaded with an empty
// URL, while a marker that is not UTF-8 counts as none, and an unparseable user file falls back to
// the default record.
TEST_F(ClipList, MissingOrBadSideFilesGiveNullsAndTheDefaultRecord) {
    auto clip = add("b.mp4", "abc", 1);
    side("b.json", R"({"duration_secs":2,"width":320,"height":180,"fps":30})");  // no tracks
    side("b.jpg", "jpeg");
    side("b.url", " \t ");
    side("b.user.json", "{broken");
    auto info = read_clip_info(clip);
    EXPECT_TRUE(info.thumbnail);
    EXPECT_FALSE(info.meta);
    EXPECT_EQ(info.uploaded_url, "");  // blank marker: uploaded, with an empty URL
    EXPECT_EQ(info.user, UserMeta{});

    side("b.url", "\xFF");
    EXPECT_FALSE(read_clip_info(clip).uploaded_url);

    auto bare = read_clip_info(add("c.mp4", "", 1));
    auto j = clip_info_to_json(bare).value();
    EXPECT_TRUE(j["thumbnail"].is_null());
    EXPECT_TRUE(j["meta"].is_null());
    EXPECT_TRUE(j["uploaded_url"].is_null());
    EXPECT_EQ(j["user"]["favorite"], false);
}

TEST_F(ClipList, NamesThatAreNotUtf8AreDroppedFromTheAnswerOnly) {
    add("good.mp4", "x", 2);
    add("bad\xFF.mp4", "xyz", 1);
    auto clips = list_clip_files(dir.path());
    ASSERT_EQ(clips.size(), 2u);
    // The bad name still counts toward the folder total: 1 + 3 = 4 bytes.
    EXPECT_EQ(clip_folder_bytes(dir.path()), 4u);
    EXPECT_FALSE(clip_list_json(clips));
    EXPECT_EQ(clip_list_json(clips).error().chained(), "path contains invalid UTF-8 characters");
    auto kept = drop_unnamed_clips(clips);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "good");
    EXPECT_TRUE(clip_list_json(kept));
}

// Trash entries find their side files directly beside the clip inside the trash. They sort newest
// first (y at 60 before x (2) at 50), and the live clip is left out.
TEST_F(ClipList, TrashEntriesReadTheirSideFilesFromTheTrash) {
    fs::create_directories(dir / ".dulo" / "trash");
    auto t = dir / ".dulo" / "trash";
    spit(t / "x (2).mp4", "12345");
    set_mtime(t / "x (2).mp4", 50);
    spit(t / "x (2).jpg", "jpeg");
    spit(t / "x (2).json", R"({"duration_secs":3,"width":1,"height":1,"fps":1,"tracks":[]})");
    spit(t / "x (2).user.json", R"({"tags":["t"]})");
    spit(t / "y.mp4", "1");
    set_mtime(t / "y.mp4", 60);
    add("live.mp4", "live", 70);

    auto trash = list_trash_clips(dir.path());
    ASSERT_EQ(trash.size(), 2u);
    EXPECT_EQ(trash[0].name, "y");
    EXPECT_FALSE(trash[0].thumbnail);
    EXPECT_EQ(trash[1].name, "x (2)");
    EXPECT_EQ(trash[1].size_bytes, 5u);
    EXPECT_EQ(trash[1].thumbnail, t / "x (2).jpg");
    ASSERT_TRUE(trash[1].meta);
    EXPECT_EQ(trash[1].meta->duration_secs, 3.0);
    EXPECT_EQ(trash[1].user.tags, std::vector<std::string>{"t"});
    EXPECT_FALSE(trash[1].uploaded_url);
    EXPECT_TRUE(list_trash_clips(dir / "missing").empty());
}

}  // namespace
}  // namespace brivet
