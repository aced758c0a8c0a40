#include "library/clip_leftovers.hpp"

#include <gtest/gtest.h>

#include "library/clip_fixture.hpp"
#include "library/clip_list.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::spit;

// What a crash leaves while a clip is being written never shows as a clip,
// and goes once it has lain untouched long enough that no writer can still
// own it; what a live writer holds stays.
TEST(ClipLeftovers, StaleUnfinishedFilesGoFreshOnesAndClipsStay) {
    ScratchDir dir;
    const long long now = 1'700'000'000;
    const long long stale = now - 16 * 60;
    const long long fresh = now - 14 * 60;
    const struct {
        const char* path;
        long long mtime;
        bool removed;
    } cases[] = {
        {"Brivet 2025-03-07 21-05-09.mp4.tmp", stale, true},  // a save cut short
        {".dulo-export-1700000000000.mp4.tmp", stale, true},  // an export cut short
        {".0123456789abcdef.mp4.tmp", stale, true},           // a move's copy cut short
        {".dulo/.download-0123456789abcdef.part", stale, true},
        {"being written.mp4.tmp", fresh, false},  // a writer may still own it
        {".dulo/.download-fedcba9876543210.part", fresh, false},
        {"old clip.mp4", stale, false},
        {".mp4.tmp", stale, false},  // no name before the ending
        {"notes.tmp", stale, false},
        {".dulo/a.json", stale, false},
        {".dulo/trash/gone.mp4.tmp", stale, false},  // the trash is not swept
    };
    fs::create_directories(dir / ".dulo" / "trash");
    for (const auto& c : cases) {
        spit(dir / c.path, "partial");
        testing::set_mtime(dir / c.path, c.mtime);
    }
    fs::create_directory(dir / "folder.mp4.tmp");
    testing::set_mtime(dir / "folder.mp4.tmp", stale);

    EXPECT_EQ(list_clip_files(dir.path()).size(), 1u) << "only the real clip lists";
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(now));
    EXPECT_EQ(remove_stale_clip_temporaries(dir.path(), at), 4u);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.path), !c.removed) << c.path;
    EXPECT_TRUE(fs::is_directory(dir / "folder.mp4.tmp"));
    EXPECT_EQ(remove_stale_clip_temporaries(dir / "missing", at), 0u);
}

}  // namespace
}  // namespace brivet
