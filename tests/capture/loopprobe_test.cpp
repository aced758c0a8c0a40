// The probe's table and start-up lines, with scripted processes and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <thread>

#include "bin/loopprobe/level_table.hpp"
#include "bin/loopprobe/probe.hpp"

namespace brivet::probe {
namespace {

// cell_for_level turns a dB level into a sum of squares over 1000 samples: rms = 10^(db/20), so
// the mean square is rms² and level_cell should print the same dB back, as -9.03 gives "-9.0".
TEST(LevelCell, FollowsTheThresholds) {
    auto cell_for_level = [](double db) {
        const double rms = std::pow(10.0, db / 20.0);
        return level_cell({rms * rms * 1000.0, 1000});
    };
    // A zero sample count and pure silence both print "--" rather than a level.
    EXPECT_EQ(level_cell({0.0, 0}), "--");
    EXPECT_EQ(level_cell({0.0, 960}), "--");
    // 960 squares of 1.0 over 960 samples is a mean square of 1, which is 0 dB.
    EXPECT_EQ(level_cell({960.0, 960}), "0.0");  // full-scale square wave
    EXPECT_EQ(cell_for_level(-9.03), "-9.0");
    // Between -98 dB, which prints "--", and -97.9 dB, which is shown, lies the floor below which
    // a track reads as silent.
    EXPECT_EQ(level_cell({std::pow(10.0, -98.0 / 10.0) * 4.0, 4}), "--");
    EXPECT_EQ(cell_for_level(-97.9), "-97.9");
    EXPECT_EQ(level_cell({1e-19 * 10, 10}), "--");  // rms 3e-10
}

// Two tracks, indices 0 and 1; a packet for track 1 only leaves track 0 at "--".
TEST(LevelTable, SumsBothChannelsAndResetsAfterEachRow) {
    LevelTable table(2);
    const float square[] = {1.0f, -1.0f, 1.0f, -1.0f};
    table.on_packet(1, square, 0);
    table.on_packet(5, square, 0);  // no such track: ignored
    std::string row;
    table.print_row(1, [&](const std::string& line) { row = line; });
    EXPECT_EQ(row, "     1        --       0.0\n");
    // A second row with no packets in between reads "--" in both columns, so print_row cleared the
    // sums.
    table.print_row(2, [&](const std::string& line) { row = line; });
    EXPECT_EQ(row, "     2        --        --\n");
    // A 6-character seconds column, then each track name right-aligned in 10 characters.
    EXPECT_EQ(LevelTable::header({"Desktop", "Mic"}), "   sec    Desktop        Mic\n");
}

// Each snapshot returns rows until fail_after snapshots have passed; the default of -1 never
// fails.
class FakeTable : public platform::ProcessTable {
public:
    std::vector<platform::ProcessEntry> rows;
    int fail_after = -1;  // snapshots that succeed before the failures begin
    Result<std::vector<platform::ProcessEntry>> snapshot() override {
        // With fail_after 1 the first call succeeds and counts down to 0, and the second fails.
        if (fail_after == 0) return fail(Error("Permission denied").context("could not list /proc"));
        if (fail_after > 0) --fail_after;
        return rows;
    }
};

// Desktop plays a full-scale square wave; the microphone cannot start;
// applications play a quiet constant.
class FakeStream : public platform::AudioStream {
public:
    // The value is the amplitude of a square wave: 1.0 for Desktop reads 0.0 dB, and 0.1 for
    // applications reads 20·log10(0.1) = -20.0 dB.
    explicit FakeStream(float value) : value_(value), samples_(960, value) {}
    // Always reports data after a short sleep, so the probe keeps polling.
    bool wait(std::chrono::milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    Result<std::optional<platform::AudioPacket>> next_packet() override {
        // Packets alternate with empty results, so after each packet the caller is told the stream
        // has nothing more.
        if (given_) {
            given_ = false;
            return std::optional<platform::AudioPacket>();
        }
        given_ = true;
        // The buffer is refilled on every packet with samples of alternating sign at the given
        // amplitude.
        for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] = (i % 2 ? -value_ : value_);
        return std::optional<platform::AudioPacket>(platform::AudioPacket{samples_.data(), 480, 0, false, false});
    }

private:
    float value_;
    std::vector<float> samples_;
    bool given_ = false;
};

class FakeSource : public platform::AudioSource {
public:
    // True by default, so the microphone track fails to start in RunProbe.
    bool mic_fails = true;
    Result<std::unique_ptr<platform::AudioStream>> open(platform::AudioTarget target, std::uint32_t) override {
        if (target == platform::AudioTarget::microphone && mic_fails) {
            return fail(Error("No such entity").context("could not record the microphone"));
        }
        const float v = target == platform::AudioTarget::desktop ? 1.0f : 0.1f;
        return std::unique_ptr<platform::AudioStream>(new FakeStream(v));
    }
};

std::string run_and_read(FakeTable& table, std::shared_ptr<FakeSource> source, Result<void>* result) {
    // run_probe writes to a temporary file, which is rewound and read whole once the run returns;
    // the trailing 3 matches the test below finding rows 1 to 3 and no row 4.
    std::FILE* out = std::tmpfile();
    *result = run_probe({table, source, out, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, 3});
    std::rewind(out);
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    std::fclose(out);
    return text;
}

TEST(RunProbe, ListsApplicationsStartsTracksAndPrintsRows) {
    FakeTable table;
    // Pid 301 is a child of 300 with the same name, and 300's parent is init, so 300 is the pid
    // reported as root.
    table.rows = {{1, 0, "init"}, {300, 1, "Spotify"}, {301, 300, "Spotify"}};
    Result<void> result;
    std::string text = run_and_read(table, std::make_shared<FakeSource>(), &result);
    ASSERT_TRUE(result);
    const std::string expected_start =
        "Discord    Discord.exe -> not running, skipped\n"
        "Roblox     RobloxPlayerBeta.exe -> not running, skipped\n"
        "Spotify    Spotify.exe -> root pid 300\n"
        "track Mic failed to start: could not record the microphone: No such entity\n"
        "\n2 tracks running. Play audio in one app at a time.\n\n"
        "   sec    Spotify    Desktop        Mic\n";
    // The microphone's failure is printed before the count, and "2 tracks" counts only the tracks
    // that started, yet the header still has a Mic column, which reads "--" in the rows.
    ASSERT_EQ(text.substr(0, expected_start.size()), expected_start);
    // Row 2 shows Spotify at -20.0 and Desktop at 0.0, from the FakeStream amplitudes.
    const std::string row = "     2     -20.0       0.0        --\n";
    EXPECT_NE(text.find(row), std::string::npos) << text;
    EXPECT_NE(text.find("\n     3 "), std::string::npos);
    // The leading newline keeps "     4 " from matching inside another row.
    EXPECT_EQ(text.find("\n     4 "), std::string::npos);
}

TEST(RunProbe, ASnapshotFailureEndsTheRunAfterTheLinesPrinted) {
    FakeTable table;
    // One snapshot succeeds and the next fails, so Discord's is the only line printed before the
    // error.
    table.fail_after = 1;
    Result<void> result;
    std::string text = run_and_read(table, std::make_shared<FakeSource>(), &result);
    ASSERT_FALSE(result);
    EXPECT_EQ(text, "Discord    Discord.exe -> not running, skipped\n");
    // error_report puts the outer context on the Error line and each cause, outermost first, under
    // "Caused by:".
    EXPECT_EQ(error_report(result.error()),
              "Error: could not take a snapshot of the processes\n\nCaused by:\n    could not list /proc\n"
              "    Permission denied\n");
    // An error with no causes is a single line.
    EXPECT_EQ(error_report(Error("plain")), "Error: plain\n");
}

}  // namespace
}  // namespace brivet::probe
