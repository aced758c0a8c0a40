/*
 * Tests the two file moves. move_file_no_replace reports moved, target_taken or source_missing and
 * never overwrites, while move_file_replacing overwrites and treats a missing source as success.
 * One test repeats them across two file systems, where a move becomes a copy.
 */
#include "library/file_move.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "library/clip_fixture.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

TEST(FileMove, NeverReplacesATarget) {
    ScratchDir dir;
    spit(dir / "a", "A");
    spit(dir / "b", "B");
    // A taken target leaves both files as they were.
    EXPECT_EQ(move_file_no_replace(dir / "a", dir / "b").value(), MoveOutcome::target_taken);
    EXPECT_EQ(slurp(dir / "a"), "A");
    EXPECT_EQ(slurp(dir / "b"), "B");
    EXPECT_EQ(move_file_no_replace(dir / "a", dir / "c").value(), MoveOutcome::moved);
    EXPECT_EQ(slurp(dir / "c"), "A");
    EXPECT_EQ(move_file_no_replace(dir / "a", dir / "d").value(), MoveOutcome::source_missing);
    EXPECT_FALSE(fs::exists(dir / "d"));

    // A missing target folder is an error carrying the OS code, not an outcome.
    auto err = move_file_no_replace(dir / "c", dir / "no" / "such" / "folder");
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().os_code(), ENOENT);
}

TEST(FileMove, ReplacingMoveOverwritesAndIgnoresAMissingSource) {
    ScratchDir dir;
    spit(dir / "a", "A");
    spit(dir / "b", "B");
    ASSERT_TRUE(move_file_replacing(dir / "a", dir / "b"));
    EXPECT_EQ(slurp(dir / "b"), "A");
    EXPECT_TRUE(move_file_replacing(dir / "a", dir / "b"));
}

TEST(FileMove, AcrossFileSystemsCopiesKeepsTheTimeAndRemovesTheSource) {
    ScratchDir dir;
    std::string templ = "/dev/shm/brivet-move-XXXXXX";
    // /dev/shm serves as a second file system when it exists and lies on a different device from
    // the scratch folder; otherwise the test is skipped.
    if (::mkdtemp(templ.data()) == nullptr) GTEST_SKIP() << "no /dev/shm to stand for a second file system";
    fs::path other(templ);
    struct stat a {}, b {};
    ::stat(dir.path().c_str(), &a);
    ::stat(other.c_str(), &b);
    if (a.st_dev == b.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system as the scratch folder here";
    }
    spit(dir / "clip.mp4", "bytes");
    testing::set_mtime(dir / "clip.mp4", 123456);
    spit(other / "taken.mp4", "other");

    EXPECT_EQ(move_file_no_replace(dir / "clip.mp4", other / "taken.mp4").value(), MoveOutcome::target_taken);
    EXPECT_EQ(slurp(other / "taken.mp4"), "other");
    EXPECT_TRUE(fs::exists(dir / "clip.mp4"));

    // The copy keeps the source's modification time, 123456, and the source is removed.
    EXPECT_EQ(move_file_no_replace(dir / "clip.mp4", other / "clip.mp4").value(), MoveOutcome::moved);
    EXPECT_FALSE(fs::exists(dir / "clip.mp4"));
    EXPECT_EQ(slurp(other / "clip.mp4"), "bytes");
    struct stat st {};
    ::stat((other / "clip.mp4").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 123456);

    spit(dir / "side.jpg", "new");
    spit(other / "side.jpg", "old");
    // The replacing move also works across the two file systems.
    ASSERT_TRUE(move_file_replacing(dir / "side.jpg", other / "side.jpg"));
    EXPECT_EQ(slurp(other / "side.jpg"), "new");
    // Removes the /dev/shm folder, which lies outside the scratch folder.
    fs::remove_all(other);
}

}  // namespace
}  // namespace brivet
