// Sound capture against the private PulseAudio server of scripts/with-desktop
// (default sink brivet_sink, default source brivet_mic.monitor).
#include "platform/linux/pulse_audio_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "capture/audio/audio_track.hpp"
#include "capture/audio/process_lookup.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/media_clock.hpp"
#include "support/test_env.hpp"
#include "tone_support.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
namespace fs = std::filesystem;

// Collects what a track delivers, under the mutex, because on_packet runs on the capture thread
// while the test thread waits and reads.
class CollectingSink : public AudioSink {
public:
    void on_packet(std::uint64_t, std::span<const float> s, std::uint64_t position) override {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), s.begin(), s.end());
        // Positions are stored signed so they compare directly with media_now() values.
        positions.push_back(static_cast<std::int64_t>(position));
        // loud counts sample values whose magnitude is above 0.05, so silence and low noise do not
        // end a wait.
        loud +=
            static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](float v) { return std::abs(v) > 0.05f; }));
        // Each packet wakes the waiters so that they recheck the loud count.
        cv.notify_all();
    }
    // Waits until `values` loud sample values arrived.
    bool wait_for_loud(std::size_t values, std::chrono::seconds limit = std::chrono::seconds(15)) {
        // wait_for with a predicate rechecks loud after each wake and returns false if the limit
        // passes first.
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return loud >= values; });
    }
    // Returns a copy taken under the lock, since the capture thread may still be appending.
    std::vector<float> copy() {
        std::lock_guard lock(mutex);
        return samples;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<float> samples;
    std::vector<std::int64_t> positions;
    std::size_t loud = 0;
};

class PulseAudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp stops the test body from running when no server is configured.
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs a sound server: run under scripts/with-desktop";
        processes_ = platform::make_proc_process_table();
        // The source is built over the same /proc table that the tests use with find_root_pid.
        source_ = platform::make_pulse_audio_source(processes_);
    }
    std::shared_ptr<platform::ProcessTable> processes_;
    std::shared_ptr<platform::AudioSource> source_;
    ScratchDir dir_;
};

TEST_F(PulseAudioSourceTest, DesktopTrackCarriesTheToneOnTheMediaClock) {
    auto tone = make_tone(dir_.path(), 440, 3);
    auto sink = std::make_shared<CollectingSink>();
    const std::int64_t before = platform::media_now();
    auto track = start_audio_track(0, "Desktop", AudioTarget::desktop, 0, sink, source_);
    ASSERT_TRUE(track) << fmt::format("{:#}", track.error());
    auto player = Child::spawn(play_command("paplay", tone));
    ASSERT_TRUE(player);
    // At 48 kHz with two channels, 96,000 loud values are about one second.
    ASSERT_TRUE(sink->wait_for_loud(48000 * 2));  // a second of sound
    stop_audio_track(std::move(*track));
    const std::int64_t after = platform::media_now();

    auto samples = sink->copy();
    // The tone is checked against a 1000 Hz control: its power must be over 100 times greater, so
    // the track carries the tone and not noise.
    EXPECT_GT(tone_power(samples, 440), 100 * tone_power(samples, 1000));
    std::lock_guard lock(sink->mutex);
    ASSERT_FALSE(sink->positions.empty());
    // The first position may be at most 10,000,000 media-clock units before the track started. The
    // last must not be after it stopped, and positions must never go back.
    EXPECT_GE(sink->positions.front(), before - 10'000'000);
    EXPECT_LE(sink->positions.back(), after);
    EXPECT_TRUE(std::is_sorted(sink->positions.begin(), sink->positions.end()));
}

TEST_F(PulseAudioSourceTest, MicTrackRecordsTheDefaultSource) {
    auto tone = make_tone(dir_.path(), 1000, 3);
    auto sink = std::make_shared<CollectingSink>();
    auto track = start_audio_track(1, "Mic", AudioTarget::microphone, 0, sink, source_);
    ASSERT_TRUE(track) << fmt::format("{:#}", track.error());
    // Playing into the brivet_mic sink reaches the default source through its monitor, so the mic
    // track must hear 1000 Hz and not 440 Hz.
    auto player = Child::spawn(play_command("paplay", tone, "brivet_mic"));
    ASSERT_TRUE(player);
    ASSERT_TRUE(sink->wait_for_loud(48000));
    stop_audio_track(std::move(*track));
    auto samples = sink->copy();
    EXPECT_GT(tone_power(samples, 1000), 100 * tone_power(samples, 440));
}

// The application is a copy of `timeout` named Game.exe that runs paplay as
// its child: the process-tree track hears it, the track of the process
// alone does not, and neither hears a second player.
TEST_F(PulseAudioSourceTest, ApplicationTrackHearsOnlyThatApplicationAndItsChildren) {
    auto game_tone = make_tone(dir_.path(), 440, 4);
    auto other_tone = make_tone(dir_.path(), 1000, 6);
    const fs::path game = dir_ / "Game.exe";
    // A copy of timeout named Game.exe gives a process whose exe name matches. Its arguments make
    // it run paplay as its child for at most 20 s.
    fs::copy_file("/usr/bin/timeout", game);
    // The player reads its sound from the pipe, so its stream appears only
    // once both tracks listen: the subscription must find it.
    Command game_cmd = command_for(game.string());
    game_cmd.args = {"20", "paplay", "--latency-msec=20"};
    // paplay inherits the stdin pipe, so it waits for sound data instead of reading a file.
    auto app = Child::spawn(game_cmd, {.in = Stdio::pipe, .out = Stdio::null, .err = Stdio::null});
    ASSERT_TRUE(app);
    auto pid = find_root_pid("Game.exe", *processes_);
    ASSERT_TRUE(pid && *pid);
    // The root found is the spawned process itself, since its child paplay does not match
    // Game.exe.
    EXPECT_EQ(**pid, static_cast<std::uint32_t>(app->pid()));

    auto tree_sink = std::make_shared<CollectingSink>();
    auto alone_sink = std::make_shared<CollectingSink>();
    auto tree = start_audio_track(0, "Game", AudioTarget::process_tree, **pid, tree_sink, source_);
    ASSERT_TRUE(tree) << fmt::format("{:#}", tree.error());
    // The second track's process plays nothing itself, since its only sound comes from its child.
    auto alone = start_audio_track(1, "GameOnly", AudioTarget::process_exclude_tree, **pid, alone_sink, source_);
    ASSERT_TRUE(alone) << fmt::format("{:#}", alone.error());

    auto other = Child::spawn(play_command("paplay", other_tone));
    ASSERT_TRUE(other);
    // Writing the tone now, after both tracks are open, makes paplay's stream appear later. The
    // track must then pick it up through its subscription.
    ASSERT_TRUE(app->write_stdin(slurp(game_tone)));
    app->close_stdin();
    ASSERT_TRUE(tree_sink->wait_for_loud(48000 * 2));
    stop_audio_track(std::move(*tree));
    stop_audio_track(std::move(*alone));

    auto heard = tree_sink->copy();
    EXPECT_GT(tone_power(heard, 440), 100 * tone_power(heard, 1000));
    // An RMS below 1e-4 means the second track got silence, neither the game's tone nor the other
    // player's tone.
    EXPECT_LT(rms(alone_sink->copy()), 1e-4);
}

TEST_F(PulseAudioSourceTest, AnApplicationThatStopsEndsItsStreamQuietly) {
    auto tone = make_tone(dir_.path(), 440, 0.5);
    const fs::path app_path = dir_ / "Short.exe";
    fs::copy_file("/usr/bin/paplay", app_path);
    auto sink = std::make_shared<CollectingSink>();
    // Track started for this test process; the player is its child.
    auto track =
        start_audio_track(0, "Self", AudioTarget::process_tree, static_cast<std::uint32_t>(::getpid()), sink, source_);
    ASSERT_TRUE(track) << fmt::format("{:#}", track.error());
    // Each round starts a player and waits for it to exit, so one stream ends before the next
    // begins. The track has to stay open and still hear the second.
    for (int round = 0; round < 2; ++round) {
        auto app = Child::spawn(play_command(app_path.string(), tone));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait());
    }
    // 24,000 loud values are far less than two half-second stereo tones hold, so partial capture
    // still passes.
    ASSERT_TRUE(sink->wait_for_loud(48000 / 2));
    stop_audio_track(std::move(*track));
    auto heard = sink->copy();
    EXPECT_GT(tone_power(heard, 440), 100 * tone_power(heard, 1000));
}

TEST(PulseAudioSourceNoServer, FailsToStartWithTheReason) {
    ScratchDir dir;
    // The socket path points into an empty directory, so connecting is refused.
    ScopedEnv server("PULSE_SERVER", "unix:" + (dir / "none").string());
    auto source = platform::make_pulse_audio_source(platform::make_proc_process_table());
    // The source itself is made without error, and the failure shows only when a stream is opened.
    auto stream = source->open(platform::AudioTarget::desktop, 0);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().chained(), "could not connect to the sound server: Connection refused");
}

}  // namespace
}  // namespace brivet
