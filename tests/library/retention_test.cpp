/*
 * Tests of the retention sweep, which moves clips from a folder into .dulo/trash by an age pass
 * and then a size pass. Favourites, marked by favorite in a .user.json side file, still count
 * toward the size but never move, and with the upload rule on, only clips with a .url marker may
 * move. The Retention fixture writes clips with chosen sizes and mtimes plus their side files, and
 * sweep runs run_retention_sweep_at against the fixed clock kNow and returns the stems moved, in
 * order. The gigabyte conversion and retention_pass over a RetentionSource are checked too.
 */
#include "library/retention.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cmath>
#include <limits>

#include "library/clip_fixture.hpp"
#include "library/clip_list.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::spit;

// A fixed clock makes each clip's age exact to the second.
constexpr std::uint64_t kNow = 1'700'000'000;
constexpr std::uint64_t kDay = 86'400;

class Retention : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path clip(const std::string& stem, std::uint64_t modified, std::size_t size = 10) {
        auto p = dir / (stem + ".mp4");
        spit(p, std::string(size, 'x'));
        testing::set_mtime(p, static_cast<long long>(modified));
        return p;
    }
    void favourite(const std::string& stem) { side(stem + ".user.json", R"({"favorite":true})"); }
    void uploaded(const std::string& stem) { side(stem + ".url", "https://bucket/" + stem); }
    void side(const std::string& name, const std::string& bytes) {
        fs::create_directories(dir / ".dulo");
        spit(dir / ".dulo" / name, bytes);
    }
    // now defaults to kNow; passing std::nullopt runs the sweep with no clock.
    std::vector<std::string> sweep(RetentionLimits limits, std::optional<std::uint64_t> now = kNow) {
        std::vector<std::string> names;
        for (const auto& p : run_retention_sweep_at(dir.path(), limits, now)) names.push_back(p.stem());
        return names;
    }
    using Names = std::vector<std::string>;
};

// The value is gigabytes times 1,000,000,000, truncated: 1.5 gives 1,500,000,000; none, zero,
// negative or NaN give no limit, and values beyond the uint64 range saturate to its maximum.
TEST(RetentionLimitsTest, SizeLimitFromGigabytes) {
    EXPECT_EQ(size_limit_from_gb(std::nullopt), std::nullopt);
    EXPECT_EQ(size_limit_from_gb(0.0), std::nullopt);
    EXPECT_EQ(size_limit_from_gb(-1.0), std::nullopt);
    EXPECT_EQ(size_limit_from_gb(std::nan("")), std::nullopt);
    EXPECT_EQ(size_limit_from_gb(1.5), 1'500'000'000u);
    EXPECT_EQ(size_limit_from_gb(0.5), 500'000'000u);
    // 1e-10 GB is 0.1 bytes, truncated to 0: a limit is present, but no size pass runs.
    EXPECT_EQ(size_limit_from_gb(1e-10), 0u);  // present but 0: no size pass
    EXPECT_EQ(size_limit_from_gb(3e-8), 29u);  // truncation of 29.999999999999996
    EXPECT_EQ(size_limit_from_gb(1e300), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(size_limit_from_gb(std::numeric_limits<double>::infinity()), std::numeric_limits<std::uint64_t>::max());
}

TEST_F(Retention, NoLimitsMoveNothing) {
    clip("a", 1);
    EXPECT_TRUE(sweep(retention_limits(std::nullopt, std::nullopt, false)).empty());
    EXPECT_TRUE(sweep(retention_limits(0.0, 0u, false)).empty());
    EXPECT_TRUE(sweep(retention_limits(-2.0, std::nullopt, false)).empty());
    EXPECT_TRUE(sweep(retention_limits(1e-10, std::nullopt, false)).empty());
    EXPECT_TRUE(fs::exists(dir / "a.mp4"));
}

// A clip must be strictly older than now minus one day: the clip at exactly kNow - kDay stays, the
// one a second older moves.
TEST_F(Retention, AgePassCutoffIsStrict) {
    clip("exactly", kNow - kDay);
    clip("older", kNow - kDay - 1);
    clip("young", kNow - 10);
    EXPECT_EQ(sweep({std::nullopt, 1u, false}), Names{"older"});
    EXPECT_TRUE(fs::exists(dir / "exactly.mp4"));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "trash" / "older.mp4"));
}

TEST_F(Retention, AgePassWithoutAClockMovesNothing) {
    clip("ancient", 5);
    // Without a clock the age pass moves nothing, however old the clip.
    EXPECT_TRUE(sweep({std::nullopt, 1u, false}, std::nullopt).empty());
    // A limit reaching before 1970 gives cutoff 0: nothing is old enough.
    EXPECT_TRUE(sweep({std::nullopt, 100'000u, false}, 1000).empty());
}

// With the upload rule, fav is spared as a favourite and plain has no .url marker, so only up
// moves; without the rule, plain moves too.
TEST_F(Retention, FavouritesAreSparedAndTheUploadRuleHonoured) {
    clip("fav", 100);
    favourite("fav");
    clip("plain", 200);
    clip("up", 300);
    uploaded("up");
    EXPECT_EQ(sweep({std::nullopt, 1u, true}), Names{"up"});
    EXPECT_TRUE(fs::exists(dir / "fav.mp4"));
    EXPECT_TRUE(fs::exists(dir / "plain.mp4"));
    EXPECT_FALSE(fs::exists(dir / "up.mp4"));
    EXPECT_EQ(sweep({std::nullopt, 1u, false}), Names{"plain"});
}

// Both limits are exceeded, but with the upload rule on and no markers, no clip is eligible.
TEST_F(Retention, UploadRequirementWithNothingUploadedMovesNothing) {
    clip("a", 100, 50);
    clip("b", 200, 50);
    EXPECT_TRUE(sweep({10u, 1u, true}).empty());
}

// A marker file holding only spaces still counts as uploaded.
TEST_F(Retention, BlankUploadMarkerCountsAsUploaded) {
    clip("a", 100);
    side("a.url", "  ");
    EXPECT_EQ(sweep({std::nullopt, 1u, true}), Names{"a"});
}

// The total is 100 bytes against a 50-byte limit: moving c1 leaves 60, still over, and moving c2
// leaves 30, so the sweep stops.
TEST_F(Retention, SizePassMovesOldestUntilWithinTheLimit) {
    clip("c1", 100, 40);
    clip("c2", 200, 30);
    clip("c3", 300, 20);
    clip("c4", 400, 10);
    EXPECT_EQ(sweep({50u, std::nullopt, false}), (Names{"c1", "c2"}));
    EXPECT_EQ(clip_folder_bytes(dir.path()), 30u);
}

// The size pass runs only when the total is strictly over the limit; 100 equal to 100 moves
// nothing.
TEST_F(Retention, TotalEqualToTheLimitMovesNothing) {
    clip("a", 100, 40);
    clip("b", 200, 60);
    EXPECT_TRUE(sweep({100u, std::nullopt, false}).empty());
}

TEST_F(Retention, FavouritesCountButAreNeverMoved) {
    clip("f1", 100, 100);
    clip("x", 150, 5);
    clip("f2", 200, 100);
    clip("y", 250, 5);
    favourite("f1");
    favourite("f2");
    // Favourites alone exceed the limit: every eligible clip goes, oldest first.
    EXPECT_EQ(sweep({50u, std::nullopt, false}), (Names{"x", "y"}));
    // Only the two favourites, 100 bytes each, remain.
    EXPECT_EQ(clip_folder_bytes(dir.path()), 200u);
}

TEST_F(Retention, BothPassesTogether) {
    clip("old", kNow - 3 * kDay, 10);
    clip("mid", kNow - 100, 50);
    clip("new", kNow - 10, 50);
    // The age pass takes old, at 3 days against a 2-day limit; mid and new then total 100, over
    // 60, so the oldest, mid, moves and leaves 50.
    EXPECT_EQ(sweep({60u, 2u, false}), (Names{"old", "mid"}));
}

TEST_F(Retention, AClipThatCannotMoveStillCountsAndIsTriedAgain) {
    // A file that is a mount point cannot be renamed (EBUSY): a real move
    // failure for one clip while the others move.
    clip("stuck", kNow - 5 * kDay, 100);
    ScratchDir other;
    spit(other / "stuck.mp4", std::string(100, 'x'));
    testing::set_mtime(other / "stuck.mp4", static_cast<long long>(kNow - 5 * kDay));
    if (::mount((other / "stuck.mp4").c_str(), (dir / "stuck.mp4").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "a bind mount makes the unmovable clip; mounting needs root or CAP_SYS_ADMIN";
    }
    clip("young", kNow - 10, 100);
    // The age pass cannot move stuck; the size pass still counts its 100 bytes with young's 100,
    // 200 over 150, fails on stuck again and moves young.
    const auto swept = sweep({150u, 1u, false});
    ::umount2((dir / "stuck.mp4").c_str(), MNT_DETACH);
    EXPECT_EQ(swept, Names{"young"});
    EXPECT_TRUE(fs::exists(dir / "stuck.mp4"));
}

// Six 10-byte clips share one mtime; a 30-byte limit moves three, taken in reverse of
// list_clip_files order.
TEST_F(Retention, EqualTimesAreTakenInReverseListingOrder) {
    for (int i = 0; i < 6; ++i) clip(fmt::format("t{}", i), 500, 10);
    std::vector<std::string> listed;
    for (const auto& c : list_clip_files(dir.path())) listed.push_back(c.name);
    std::reverse(listed.begin(), listed.end());
    listed.resize(3);
    EXPECT_EQ(sweep({30u, std::nullopt, false}), listed);
}

// A folder that does not exist gives an empty result.
TEST_F(Retention, MissingFolderMovesNothing) {
    EXPECT_TRUE(run_retention_sweep(dir / "missing", {1u, 1u, false}).empty());
}

// retention_pass answers 0 and moves nothing when the limits fail to load, and otherwise answers
// how many clips it moved.
TEST_F(Retention, ThreadPassSkipsSilentlyWhenSettingsFailAndCountsOtherwise) {
    clip("a", 100);
    RetentionSource broken{[&] { return dir.path(); }, []() -> Result<RetentionLimits> { return fail("bad toml"); }};
    EXPECT_EQ(retention_pass(broken), 0u);
    EXPECT_TRUE(fs::exists(dir / "a.mp4"));
    RetentionSource good{[&] { return dir.path(); },
                         []() -> Result<RetentionLimits> {
                             return RetentionLimits{std::nullopt, 1u, false};
                         }};
    EXPECT_EQ(retention_pass(good), 1u);
}

}  // namespace
}  // namespace brivet
