#include "base/files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/temp_dir.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
    ScratchDir dir;
    auto target = dir / "meta.json";
    ASSERT_TRUE(write_file_atomic(target, "one"));
    ASSERT_TRUE(write_file_atomic(target, "two"));
    EXPECT_EQ(testing::slurp(target), "two");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);

    auto missing = write_file_atomic(dir / "no" / "such.json", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().outermost(), "could not write " + (dir / "no" / "such.json").string());
}

TEST(Files, ExclusiveCreateRefusesExistingNames) {
    ScratchDir dir;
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
    auto root = private_temp_root_from(dir.path().c_str(), nullptr);
    ASSERT_TRUE(root) << root.error().chained();
    EXPECT_EQ(*root, dir.path() / "brivet");
    struct stat st{};
    ASSERT_EQ(::stat(root->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto via_tmpdir = private_temp_root_from(nullptr, dir.path().c_str());
    ASSERT_TRUE(via_tmpdir);
    EXPECT_EQ(via_tmpdir->filename().string(), fmt::format("brivet-{}", ::getuid()));

    ScratchDir other;
    testing::spit(other / "brivet", "not a folder");
    EXPECT_FALSE(private_temp_root_from(other.path().c_str(), nullptr));
}

TEST(TempDir, RemovedWithItsOwner) {
    ScratchDir dir;
    testing::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().string());
    fs::path made;
    {
        auto t = TempDir::create("dulo-");
        ASSERT_TRUE(t) << t.error().chained();
        made = t->path();
        EXPECT_EQ(made.parent_path(), dir.path() / "brivet");
        testing::spit(made / "x.wav", "data");
    }
    EXPECT_FALSE(fs::exists(made));
}

}  // namespace
}  // namespace brivet
