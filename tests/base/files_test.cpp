/*
 * Tests the file helpers. Atomic writes replace a file and leave no temporary, even at the longest
 * name. A stem and ending are fitted to the name limit without splitting a UTF-8 character. Also
 * covered are exclusive creation, plain-name and UTF-8 checks, and the private temporary root with
 * its 0700 mode. TempDir folders go with their owner, and run folders are removed by the pid in
 * their name, judged by a liveness callback.
 */
#include "base/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_names.hpp"
#include "base/temp_dir.hpp"
#include "base/unicode_text.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
    ScratchDir dir;
    auto target = dir / "meta.json";
    // Writing twice replaces the content, and afterwards only meta.json is left in the folder, so
    // no temporary remains.
    ASSERT_TRUE(write_file_atomic(target, "one"));
    ASSERT_TRUE(write_file_atomic(target, "two"));
    EXPECT_EQ(testing::slurp(target), "two");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);

    auto missing = write_file_atomic(dir / "no" / "such.json", "x");
    ASSERT_FALSE(missing);
    // The outermost context names the requested target, not a temporary.
    EXPECT_EQ(missing.error().outermost(), "could not write " + (dir / "no" / "such.json").string());
}

TEST(Files, AtomicWriteOfTheLongestNameFits) {
    ScratchDir dir;
    // A name at the limit: its temporary must not pass the limit either.
    std::string han_name;
    for (int i = 0; i < 83; ++i) han_name += "\xe6\xbc\xa2";  // 249 bytes
    // The names are 255 and 254 bytes long; each must be within kMaxFileNameBytes, and the write
    // must still find room for its temporary.
    for (const std::string& name : {std::string(250, 'a') + ".json", han_name + ".json"}) {
        ASSERT_LE(name.size(), kMaxFileNameBytes);
        ASSERT_TRUE(write_file_atomic(dir / name, "{}")) << name.size();
        EXPECT_EQ(testing::slurp(dir / name), "{}");
    }
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2);
}

TEST(FileNames, StemsAreCutBetweenCharactersToFitTheEnding) {
    const std::string e_acute = "\xc3\xa9";  // two bytes
    const std::string han = "\xe6\xbc\xa2";  // three bytes
    struct Case {
        std::string stem, ending, expected;
    };
    // Worked numbers: a 250-byte stem with the 8-byte ending ' (2).mp4' is cut to 247 bytes,
    // making 255 in all, while a 251-byte stem with '.mp4' already totals 255 and is kept. An
    // ending longer than the limit is returned alone.
    const std::vector<Case> cases = {
        {"clip", " (2).mp4", "clip (2).mp4"},
        {std::string(250, 'a'), " (2).mp4", std::string(247, 'a') + " (2).mp4"},
        {std::string(251, 'a'), ".mp4", std::string(251, 'a') + ".mp4"},
        // The limit falls inside a two-byte character: it goes whole.
        {std::string(250, 'a') + e_acute + "b", ".mp4", std::string(250, 'a') + ".mp4"},
        {std::string(249, 'a') + e_acute + "b", ".mp4", std::string(249, 'a') + e_acute + ".mp4"},
        // ... and inside a three-byte one.
        {std::string(250, 'a') + han, ".tmp", std::string(250, 'a') + ".tmp"},
        {std::string(248, 'a') + han + han, ".tmp", std::string(248, 'a') + han + ".tmp"},
        {"x", std::string(300, 'e'), std::string(300, 'e')},
    };
    for (const auto& c : cases) {
        const std::string got = fitted_file_name(c.stem, c.ending);
        EXPECT_EQ(got, c.expected) << c.stem.size() << " + " << c.ending;
        // Every result must stay valid UTF-8, so no multi-byte character was split.
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

TEST(Files, ExclusiveCreateRefusesExistingNames) {
    ScratchDir dir;
    // A second create on the same name fails with EEXIST and leaves the first content in place.
    ASSERT_TRUE(create_file_exclusive(dir / "a", "1"));
    auto again = create_file_exclusive(dir / "a", "2");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().os_code(), EEXIST);
    EXPECT_EQ(testing::slurp(dir / "a"), "1");
}

TEST(Files, PlainNamesAndUtf8) {
    EXPECT_TRUE(is_plain_file_name("clip (2).mp4"));
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(is_plain_file_name(bad)) << bad;
    EXPECT_TRUE(is_valid_utf8("h\xc3\xa9llo"));
    EXPECT_FALSE(is_valid_utf8("\xff"));
    EXPECT_FALSE(is_valid_utf8("\xc3"));
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a UTF-16 surrogate
}

TEST(TempDir, PrivateRootIsCreatedPrivateAndRefusedWhenNotADirectory) {
    ScratchDir dir;
    // Given the first directory, the root is <dir>/brivet, created with mode 0700.
    auto root = private_temp_root_from(dir.path().c_str(), nullptr);
    ASSERT_TRUE(root) << root.error().chained();
    EXPECT_EQ(*root, dir.path() / "brivet");
    struct stat st {};
    ASSERT_EQ(::stat(root->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Given only the second directory, the folder name carries the user id, as brivet-<uid>.
    auto via_tmpdir = private_temp_root_from(nullptr, dir.path().c_str());
    ASSERT_TRUE(via_tmpdir);
    EXPECT_EQ(via_tmpdir->filename().string(), fmt::format("brivet-{}", ::getuid()));

    ScratchDir other;
    testing::spit(other / "brivet", "not a folder");
    // An existing file named brivet makes the call fail instead of being used as the root.
    EXPECT_FALSE(private_temp_root_from(other.path().c_str(), nullptr));
}

TEST(TempDir, RemovedWithItsOwner) {
    ScratchDir dir;
    // XDG_RUNTIME_DIR points at the scratch folder, and TempDir::create is expected to place its
    // folder under <scratch>/brivet.
    testing::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().string());
    fs::path made;
    {
        auto t = TempDir::create("dulo-");
        ASSERT_TRUE(t) << t.error().chained();
        made = t->path();
        EXPECT_EQ(made.parent_path(), dir.path() / "brivet");
        testing::spit(made / "x.wav", "data");
    }
    // Once t leaves its scope, its folder and the file written into it are gone.
    EXPECT_FALSE(fs::exists(made));
}

// A pid that belonged to a process which has ended.
long ended_pid() {
    // The child exits at once and waitpid reaps it, so its pid no longer belongs to a running
    // process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(TempDir, FoldersOfEndedRunsAreRemovedAndNothingElse) {
    ScratchDir dir;
    auto root = private_temp_root_from(dir.path().c_str(), nullptr);
    ASSERT_TRUE(root);
    const long dead = ended_pid();
    const long other_program = 1;  // alive, but no run of ours
    const long own = ::getpid();
    const long other_run = 4'000'000;  // stands for a live second copy
    ScratchDir outside;
    testing::spit(outside / "keep.txt", "keep");

    struct Entry {
        std::string name;
        enum { folder, file, link } kind;
        bool goes;
    };
    // Three folders go: two dulo-<pid> names whose pid the callback does not report as a live run,
    // and one dulo-whisper name with more parts after the ended pid. Names with extra characters,
    // another prefix, dulo-whisper with only a pid, a plain file and a top-level link all stay.
    const std::vector<Entry> entries = {
        {fmt::format("dulo-{}", dead), Entry::folder, true},
        {fmt::format("dulo-{}", other_program), Entry::folder, true},
        {fmt::format("dulo-whisper-{}-1700000000000-Ab3xYz", dead), Entry::folder, true},
        {fmt::format("dulo-{}", own), Entry::folder, false},
        {fmt::format("dulo-{}", other_run), Entry::folder, false},
        {"dulo-edit", Entry::folder, false},
        {fmt::format("dulo-{}x", dead), Entry::folder, false},
        {fmt::format("dulo-whisper-{}", dead), Entry::folder, false},
        {fmt::format("other-{}", dead), Entry::folder, false},
        {fmt::format("dulo-{}", dead + 1'000'000), Entry::file, false},
        {fmt::format("dulo-{}", dead + 2'000'000), Entry::link, false},
    };
    for (const auto& e : entries) {
        const fs::path p = *root / e.name;
        if (e.kind == Entry::folder) {
            fs::create_directory(p);
            // Each folder holds a file and a link to the outside folder. Removal must delete the
            // link without following it, so keep.txt outside survives.
            testing::spit(p / "track0.wav", "sound");
            // A link inside is removed, never followed.
            fs::create_directory_symlink(outside.path(), p / "elsewhere");
        } else if (e.kind == Entry::file) {
            testing::spit(p, "a file");
        } else {
            fs::create_directory_symlink(outside.path(), p);
        }
    }
    // The callback decides which runs are live: only own and other_run, so pid 1 counts as ended
    // here even though that process is alive.
    const auto removed = remove_abandoned_run_folders(*root, [&](long pid) { return pid == other_run || pid == own; });
    EXPECT_EQ(removed, 3u);
    for (const auto& e : entries) {
        EXPECT_EQ(fs::exists(fs::symlink_status(*root / e.name)), !e.goes) << e.name;
    }
    EXPECT_EQ(testing::slurp(outside / "keep.txt"), "keep");
}

}  // namespace
}  // namespace brivet
