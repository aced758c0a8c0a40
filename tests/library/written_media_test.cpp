// The check every file ffmpeg writes passes, with real ffmpeg output: a clip
// cut short where the disk filled up (its index missing), as ffmpeg 5.1
// leaves it while exiting 0.
#include "library/written_media.hpp"

#include <gtest/gtest.h>

#include "library/clip_fixture.hpp"
#include "support/small_file_system.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

TEST(WrittenMedia, AClipWithoutItsIndexIsRefusedWithTheCause) {
    ScratchDir dir;
    const auto whole = dir / "whole.mp4";
    testing::make_clip_with_handlers(whole, {"Desktop"}, 2.0);
    auto facts = verify_written_media(whole, {.video_streams = 1, .audio_streams = 1});
    ASSERT_TRUE(facts) << facts.error().chained();
    EXPECT_NEAR(facts->duration_secs, 2.0, 0.1);
    EXPECT_GT(facts->video_duration_secs, 1.5);

    // The index of a clip written without faststart comes last: the first
    // half of the file holds none.
    const std::string bytes = testing::slurp(whole);
    const auto cut = dir / "cut.mp4.tmp";
    testing::spit(cut, bytes.substr(0, bytes.size() / 2));
    const std::string trailer_error = "Error writing trailer of " + cut.string() + ": No space left on device\n";
    struct Case {
        const char* what;
        fs::path file;
        MediaExpectation expected;
        std::string tool_errors;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"cut short on a full disk",
         cut,
         {1, 1, true},
         trailer_error,
         "the written file is incomplete: no space left on device"},
        {"cut short otherwise",
         cut,
         {1, 1, true},
         "",
         "the written file is unreadable: Invalid data found when processing input"},
        {"a stream missing",
         whole,
         {1, 2, true},
         "",
         "the written file is unreadable: it holds 1 video and 1 audio streams where 1 video and 2 audio streams were "
         "expected"},
        {"nothing written",
         dir / "none.jpg",
         {1, 0, false},
         "",
         "the written file is unreadable: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = verify_written_media(c.file, c.expected, c.tool_errors);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().chained(), c.error) << c.what;
    }
}

// ffmpeg's words are not needed: a file system with no room left names the
// cause too.
TEST(WrittenMedia, AFullFileSystemIsNamedAsTheCause) {
    ScratchDir dir;
    testing::SmallFileSystem disk(dir / "small", 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    testing::spit(disk.path() / "broken.mp4.tmp", std::string(64 * 1024, 'x'));
    ASSERT_EQ(disk.free_bytes(), 0u);
    auto r = verify_written_media(disk.path() / "broken.mp4.tmp", {1, 0, true});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "the written file is incomplete: no space left on device");
}

}  // namespace
}  // namespace brivet
