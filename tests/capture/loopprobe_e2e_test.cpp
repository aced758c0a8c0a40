// The built loopprobe on the private desktop: a copy of paplay named
// Spotify.exe plays a tone, which shows in both its column and Desktop's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/process.hpp"
#include "support/test_env.hpp"
#include "tone_support.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;

TEST(LoopprobeProgram, ShowsTheLevelOfAPlayingApplicationAndTheDesktop) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs a sound server: run under scripts/with-desktop";
    ScratchDir dir;
    auto tone = make_tone(dir.path(), 440, 30);
    std::filesystem::copy_file("/usr/bin/paplay", dir / "Spotify.exe");
    auto app = Child::spawn(play_command((dir / "Spotify.exe").string(), tone, "", 250),
                            {.out = Stdio::null, .err = Stdio::null});
    ASSERT_TRUE(app);
    auto run = run_process(command_for(std::string(BRIVET_BINARY_DIR) + "/loopprobe"));
    app->kill();
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->status.success()) << run->err;
    EXPECT_EQ(run->err, "");

    std::istringstream lines(run->out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_EQ(all.size(), 3u + 1 + 1 + 1 + 1 + 20) << run->out;
    EXPECT_EQ(all[0], "Discord    Discord.exe -> not running, skipped");
    EXPECT_EQ(all[1], "Roblox     RobloxPlayerBeta.exe -> not running, skipped");
    EXPECT_EQ(all[2], fmt::format("Spotify    Spotify.exe -> root pid {}", app->pid()));
    EXPECT_EQ(all[4], "3 tracks running. Play audio in one app at a time.");
    EXPECT_EQ(all[6], "   sec    Spotify    Desktop        Mic");
    // A sine of amplitude 0.5 is -9.0 dBFS. The player needs a moment to
    // start, so the first rows are left out.
    for (int k = 1; k <= 20; ++k) {
        const std::string& row = all[6 + k];
        ASSERT_EQ(row.size(), 36u) << row;
        EXPECT_EQ(row.substr(0, 6), fmt::format("{:>6}", k));
        EXPECT_EQ(row.substr(26), "        --");
        if (k < 5) continue;
        for (int col = 0; col < 2; ++col) {
            const std::string cell = row.substr(6 + 10 * col, 10);
            EXPECT_NEAR(std::stod(cell), -9.0, 1.0) << row;
        }
    }
}

}  // namespace
}  // namespace brivet
