/*
 * Tests moving a file without replacing a taken name, through move_file_no_replace and each
 * move_steps fallback. Each step runs alone in a fresh scratch folder. It must refuse an existing
 * target or a dangling link, keep the source's modification time, report a missing source and
 * leave no extra entries behind. The replacing move and a move across file systems are also
 * checked, the latter using /dev/shm only when it lies on another device.
 */
#include "base/file_move.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// lutimes sets both the access and the modification time on the path itself rather than a link
// target, so later checks can see whether a move kept the time.
void set_mtime(const fs::path& p, long long secs) {
    struct timeval tv[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
    ASSERT_EQ(::lutimes(p.c_str(), tv), 0);
}

size_t entry_count(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Every fallback a file system may force, run on its own: each must move,
// refuse a taken name (a dangling link included) and report a missing source
// without leaving anything behind.
TEST(FileMove, EveryFallbackMovesWithoutReplacing) {
    using Step = Result<MoveOutcome> (*)(const fs::path&, const fs::path&);
    // Every step shares one function-pointer signature, so the whole move and each fallback go
    // through the same checks.
    const struct {
        const char* name;
        Step step;
    } steps[] = {
        {"whole move", &move_file_no_replace},
        {"hard link", &move_steps::by_link},
        {"claimed name", &move_steps::by_claimed_name},
        {"copy", &move_steps::by_copy},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ScratchDir dir;
        spit(dir / "a.mp4", "A");
        set_mtime(dir / "a.mp4", 1000);
        spit(dir / "taken.mp4", "T");
        // The link points to a missing path; it must still count as a taken name even though
        // following it finds nothing.
        fs::create_symlink(dir / "nowhere", dir / "dangling.mp4");

        EXPECT_EQ(s.step(dir / "a.mp4", dir / "taken.mp4").value(), MoveOutcome::target_taken);
        EXPECT_EQ(slurp(dir / "taken.mp4"), "T");
        EXPECT_EQ(s.step(dir / "a.mp4", dir / "dangling.mp4").value(), MoveOutcome::target_taken);
        EXPECT_TRUE(fs::is_symlink(dir / "dangling.mp4"));
        EXPECT_EQ(slurp(dir / "a.mp4"), "A");

        EXPECT_EQ(s.step(dir / "a.mp4", dir / "b.mp4").value(), MoveOutcome::moved);
        EXPECT_FALSE(fs::exists(dir / "a.mp4"));
        EXPECT_EQ(slurp(dir / "b.mp4"), "A");
        // The time of 1000 set before the moves must survive on b.mp4, for the copy step as much
        // as the others.
        struct stat st {};
        ::stat((dir / "b.mp4").c_str(), &st);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000);

        // a.mp4 is already gone, so this move reports source_missing and creates nothing at c.mp4,
        // not even a link.
        EXPECT_EQ(s.step(dir / "a.mp4", dir / "c.mp4").value(), MoveOutcome::source_missing);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "c.mp4")));
        // Three entries remain: taken.mp4, dangling.mp4 and b.mp4.
        EXPECT_EQ(entry_count(dir.path()), 3u) << "no claim or temporary file is left behind";
    }
}

TEST(FileMove, NeverReplacesATarget) {
    ScratchDir dir;
    spit(dir / "a", "A");
    spit(dir / "b", "B");
    EXPECT_EQ(move_file_no_replace(dir / "a", dir / "b").value(), MoveOutcome::target_taken);
    EXPECT_EQ(slurp(dir / "a"), "A");
    EXPECT_EQ(slurp(dir / "b"), "B");
    EXPECT_EQ(move_file_no_replace(dir / "a", dir / "c").value(), MoveOutcome::moved);
    EXPECT_EQ(slurp(dir / "c"), "A");
    EXPECT_EQ(move_file_no_replace(dir / "a", dir / "d").value(), MoveOutcome::source_missing);
    EXPECT_FALSE(fs::exists(dir / "d"));

    // A target in a missing folder is an error rather than an outcome, and it carries ENOENT.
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
    // The source was already moved away; a missing source still counts as success for the
    // replacing move.
    EXPECT_TRUE(move_file_replacing(dir / "a", dir / "b"));
}

TEST(FileMove, AcrossFileSystemsCopiesKeepsTheTimeAndRemovesTheSource) {
    ScratchDir dir;
    // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer that data() gives.
    std::string templ = "/dev/shm/brivet-move-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) GTEST_SKIP() << "no /dev/shm to stand for a second file system";
    fs::path other(templ);
    struct stat a {
    }, b{};
    ::stat(dir.path().c_str(), &a);
    ::stat(other.c_str(), &b);
    // Equal st_dev values mean one file system, where the cross-device path would not run, so the
    // test skips.
    if (a.st_dev == b.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system as the scratch folder here";
    }
    spit(dir / "clip.mp4", "bytes");
    set_mtime(dir / "clip.mp4", 123456);
    spit(other / "taken.mp4", "other");

    EXPECT_EQ(move_file_no_replace(dir / "clip.mp4", other / "taken.mp4").value(), MoveOutcome::target_taken);
    EXPECT_EQ(slurp(other / "taken.mp4"), "other");
    EXPECT_TRUE(fs::exists(dir / "clip.mp4"));

    EXPECT_EQ(move_file_no_replace(dir / "clip.mp4", other / "clip.mp4").value(), MoveOutcome::moved);
    EXPECT_FALSE(fs::exists(dir / "clip.mp4"));
    EXPECT_EQ(slurp(other / "clip.mp4"), "bytes");
    struct stat st {};
    ::stat((other / "clip.mp4").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 123456);

    spit(dir / "side.jpg", "new");
    spit(other / "side.jpg", "old");
    ASSERT_TRUE(move_file_replacing(dir / "side.jpg", other / "side.jpg"));
    EXPECT_EQ(slurp(other / "side.jpg"), "new");
    fs::remove_all(other);
}

}  // namespace
}  // namespace brivet
