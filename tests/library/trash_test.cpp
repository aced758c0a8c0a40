/*
 * Checks the trash of a clip folder: move_clip_to_trash moves a clip and its side files from the
 * hidden ".dulo" data folder into its "trash" subfolder and returns the entry name.
 * restore_from_trash and purge_trash_entries take that entry name back, and list_trash_clips
 * counts the entries. Each test builds its clips in a fresh ScratchDir through the Trash fixture,
 * so no state carries over between tests. Exact file layouts, numbered " (n)" names, error texts
 * and counts are pinned, as is the rule that a failure leaves both the folder and the trash as
 * they were.
 */
#include "library/trash.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/unicode_text.hpp"
#include "library/clip_fixture.hpp"
#include "library/clip_list.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

class Trash : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path trash() const { return dir / ".dulo" / "trash"; }
    // Writes "clip <stem>" with modification time 1000, so tests can tell that a move kept the
    // time. Each side file holds its own suffixed name, so a test can see which original landed
    // under which new name.
    fs::path clip(const std::string& stem, bool with_side_files = true) {
        auto p = dir / (stem + ".mp4");
        spit(p, "clip " + stem);
        testing::set_mtime(p, 1000);
        if (with_side_files) {
            fs::create_directories(dir / ".dulo");
            for (const char* s : {".jpg", ".json", ".user.json", ".url", ".share"}) {
                spit(dir / ".dulo" / (stem + s), stem + s);
            }
        }
        return p;
    }
};

// Of the five side files, ".jpg", ".json" and ".user.json" travel with the clip. ".url" is deleted
// outright, and ".share" is left in the data folder.
TEST_F(Trash, MovesTheClipAndItsSideFilesAndDeletesTheMarker) {
    auto a = clip("a");
    auto name = move_clip_to_trash(a);
    ASSERT_TRUE(name) << name.error().chained();
    EXPECT_EQ(*name, "a");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(slurp(trash() / "a.mp4"), "clip a");
    EXPECT_EQ(slurp(trash() / "a.jpg"), "a.jpg");
    EXPECT_EQ(slurp(trash() / "a.json"), "a.json");
    EXPECT_EQ(slurp(trash() / "a.user.json"), "a.user.json");
    EXPECT_FALSE(fs::exists(dir / ".dulo" / "a.url"));
    EXPECT_FALSE(fs::exists(trash() / "a.url"));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "a.share"));  // the share record stays
    auto listed = list_trash_clips(dir.path());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].modified, 1000u);  // a move keeps the clip's time
}

// "a" and "a (2)" are taken, so the first free number is 3. The clip and every side file share
// that numbered stem, while the files already in the trash keep their contents.
TEST_F(Trash, TakenNamesAreNumberedAndNeverReplaced) {
    fs::create_directories(trash());
    spit(trash() / "a.mp4", "first");
    spit(trash() / "a (2).mp4", "second");
    auto name = move_clip_to_trash(clip("a"));
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "a (3)");
    EXPECT_EQ(slurp(trash() / "a.mp4"), "first");
    EXPECT_EQ(slurp(trash() / "a (2).mp4"), "second");
    EXPECT_EQ(slurp(trash() / "a (3).mp4"), "clip a");
    EXPECT_EQ(slurp(trash() / "a (3).jpg"), "a.jpg");
    EXPECT_EQ(slurp(trash() / "a (3).json"), "a.json");
    EXPECT_EQ(slurp(trash() / "a (3).user.json"), "a.user.json");
}

TEST_F(Trash, LongStemsAreTrashedAndRestoredAgainAndAgain) {
    // 250 bytes: "x" and 83 three-byte characters, the longest a clip with
    // its ".json" side file can have.
    std::string stem = "x";
    // 1 + 83 × 3 = 250 bytes. Since 250 + 10 for ".user.json" exceeds 255, the entry name must
    // come out at most 245 bytes, shorter than the stem itself. is_valid_utf8 then checks that the
    // shortening never split a three-byte character.
    for (int i = 0; i < 83; ++i) stem += "\xe6\xbc\xa2";
    ASSERT_EQ(stem.size(), 250u);
    std::vector<std::string> names;
    for (int round = 0; round < 3; ++round) {
        // Only the ".json" side file is written, because 250 + 5 is exactly 255. A ".user.json"
        // file would not fit a file name.
        auto p = clip(stem, false);
        fs::create_directories(dir / ".dulo");
        spit(dir / ".dulo" / (stem + ".json"), "meta");
        auto name = move_clip_to_trash(p);
        ASSERT_TRUE(name) << "round " << round << ": " << name.error().chained();
        EXPECT_TRUE(is_valid_utf8(*name)) << *name;
        // Every side file of the entry fits in a file name.
        EXPECT_LE(name->size() + std::string_view(".user.json").size(), 255u) << *name;
        EXPECT_EQ(slurp(trash() / (*name + ".mp4")), "clip " + stem);
        EXPECT_EQ(slurp(trash() / (*name + ".json")), "meta");
        names.push_back(*name);
    }
    EXPECT_EQ(list_trash_clips(dir.path()).size(), 3u);
    // After the first restore, the stem's own ".mp4" name is taken in the folder, so each later
    // restore needs a different free name that still fits in 255 bytes.
    for (const auto& name : names) {
        auto back = restore_from_trash(dir.path(), name);
        ASSERT_TRUE(back) << back.error().chained();
        EXPECT_EQ(slurp(*back), "clip " + stem);
        EXPECT_LE(back->filename().string().size(), 255u);
    }
    EXPECT_EQ(list_trash_clips(dir.path()).size(), 0u);
}

// With no side files, the trash holds exactly one entry, so no empty or placeholder side files are
// created.
TEST_F(Trash, ClipWithoutSideFilesMovesAlone) {
    auto name = move_clip_to_trash(clip("solo", false));
    ASSERT_TRUE(name);
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(trash())) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"solo.mp4"});
}

// A clip that is not there was not moved: the caller hears so (no trash name
// to undo with, nothing for retention to count) and its side files stay.
TEST_F(Trash, MissingClipIsAFailureAndTouchesNothing) {
    // An earlier entry already holds the name "gone", so a move would have had to use "gone (2)".
    // The check below shows that no side file went there.
    fs::create_directories(trash());
    spit(trash() / "gone.mp4", "an earlier clip");
    // The side files are created and then the clip is removed, leaving side files whose clip is
    // missing.
    clip("gone");
    fs::remove(dir / "gone.mp4");
    auto name = move_clip_to_trash(dir / "gone.mp4");
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().chained(),
              "could not move " + (dir / "gone.mp4").string() + " to the trash: No such file or directory");
    EXPECT_EQ(slurp(trash() / "gone.mp4"), "an earlier clip");
    EXPECT_FALSE(fs::exists(trash() / "gone (2).jpg"));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "gone.jpg"));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "gone.url"));
}

TEST_F(Trash, TrashFailures) {
    // Both "/" and the empty path fail before anything is touched, because neither has a parent
    // folder.
    EXPECT_EQ(move_clip_to_trash("/").error().chained(), "clip path has no parent");
    EXPECT_EQ(move_clip_to_trash("").error().chained(), "clip path has no parent");

    auto a = clip("a", false);
    // A regular file where the data folder belongs makes creating the trash fail. The error chain
    // has two links, the outer message and its cause, and the clip stays in place.
    spit(dir / ".dulo", "a file where the data folder should be");
    auto r = move_clip_to_trash(a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "could not create the trash folder");
    EXPECT_EQ(r.error().chain().size(), 2u);
    EXPECT_TRUE(fs::exists(a));
}

// The clip's own name already ends in " (3)". A restore onto a taken name appends " (2)" rather
// than renumbering, giving "a (3) (2)".
TEST_F(Trash, RestoreBringsTheClipAndItsSideFilesBackUnderAFreeName) {
    auto a = clip("a (3)");
    ASSERT_EQ(move_clip_to_trash(a).value(), "a (3)");
    spit(a, "a newer clip with the same name");

    auto restored = restore_from_trash(dir.path(), "a (3)");
    ASSERT_TRUE(restored) << restored.error().chained();
    EXPECT_EQ(*restored, dir / "a (3) (2).mp4");
    EXPECT_EQ(slurp(*restored), "clip a (3)");
    EXPECT_EQ(slurp(a), "a newer clip with the same name");
    EXPECT_EQ(slurp(dir / ".dulo" / "a (3) (2).jpg"), "a (3).jpg");
    EXPECT_EQ(slurp(dir / ".dulo" / "a (3) (2).json"), "a (3).json");
    EXPECT_EQ(slurp(dir / ".dulo" / "a (3) (2).user.json"), "a (3).user.json");
    EXPECT_FALSE(fs::exists(dir / ".dulo" / "a (3) (2).url"));  // the marker does not come back
    EXPECT_TRUE(list_trash_clips(dir.path()).empty());
    // The restored clip still has modification time 1000, so neither the move nor the restore
    // reset the time.
    EXPECT_EQ(read_clip_info(*restored).modified, 1000u);
}

TEST_F(Trash, RestoreFailures) {
    auto missing = restore_from_trash(dir.path(), "nothing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chained(), "nothing is no longer in the trash");

    // A folder named like a clip file does not count as an entry, so the error is the same as for
    // a missing name.
    fs::create_directories(trash() / "folder.mp4");
    EXPECT_EQ(restore_from_trash(dir.path(), "folder").error().chained(), "folder is no longer in the trash");

    // Names that are empty, dot names, or contain a separator are rejected by the name check
    // before any lookup.
    for (const char* bad : {"../x", "..", ".", "", "a/b", "/abs"}) {
        auto r = restore_from_trash(dir.path(), bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().chained(), std::string(bad) + " is not a trash entry name");
    }
}

// The count includes only removed ".mp4" clips. The side files go with them, and an orphan
// thumbnail is removed but adds 0.
TEST_F(Trash, PurgeOneEntryCountsOnlyARemovedClip) {
    move_clip_to_trash(clip("a")).value();
    EXPECT_EQ(purge_trash_entries(dir.path(), std::string("a")).value(), 1u);
    EXPECT_FALSE(fs::exists(trash() / "a.mp4"));
    EXPECT_FALSE(fs::exists(trash() / "a.jpg"));
    EXPECT_FALSE(fs::exists(trash() / "a.user.json"));

    spit(trash() / "b.jpg", "orphan thumbnail");
    EXPECT_EQ(purge_trash_entries(dir.path(), std::string("b")).value(), 0u);
    EXPECT_FALSE(fs::exists(trash() / "b.jpg"));

    // Outside the trash nothing is ever touched.
    spit(dir / "victim.mp4", "keep");
    auto r = purge_trash_entries(dir.path(), std::string("../../victim"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(fs::exists(dir / "victim.mp4"));
}

// Purging everything removes the trash folder itself but keeps the data folder. A second purge
// with no trash folder counts 0 rather than failing.
TEST_F(Trash, PurgeEverythingCountsTheClipsAndRemovesTheFolder) {
    for (const char* s : {"a", "b", "c"}) move_clip_to_trash(clip(s)).value();
    EXPECT_EQ(purge_trash_entries(dir.path(), std::nullopt).value(), 3u);
    EXPECT_FALSE(fs::exists(trash()));
    EXPECT_TRUE(fs::exists(dir / ".dulo"));
    EXPECT_EQ(purge_trash_entries(dir.path(), std::nullopt).value(), 0u);
}

TEST_F(Trash, PurgeCountsWhatReallyWent) {
    for (const char* s : {"a", "b"}) move_clip_to_trash(clip(s)).value();
    // One trashed clip that cannot be deleted: the immutable attribute stops
    // root too; for other users a read-only folder does.
    fs::path stuck = trash() / "a.mp4";
    // As root, chattr +i on "a.mp4" blocks only that file, so "b" still goes and the count is 1.
    // Other users lose write permission on the whole trash folder, so nothing goes and the count
    // is 0.
    bool immutable = false;
    if (::geteuid() == 0) {
        auto r = run_process(Command{"chattr", {"+i", stuck.string()}, {}, {}});
        immutable = r && r->status.success();
        if (!immutable) GTEST_SKIP() << "running as root where chattr +i is refused: no way to make a deletion fail";
    } else {
        fs::permissions(trash(), fs::perms::owner_write, fs::perm_options::remove);
    }
    auto count = purge_trash_entries(dir.path(), std::nullopt);
    // Permissions are restored before the ASSERT below, which would otherwise return early and
    // leave the scratch folder locked.
    if (immutable) {
        (void)run_process(Command{"chattr", {"-i", stuck.string()}, {}, {}});
    } else {
        fs::permissions(trash(), fs::perms::owner_write, fs::perm_options::add);
    }
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, immutable ? 1u : 0u);
    EXPECT_TRUE(fs::exists(stuck));
}

}  // namespace
}  // namespace brivet
