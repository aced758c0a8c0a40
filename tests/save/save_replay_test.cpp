/*
 * Saves clips end to end with the real ffmpeg. The fixture fills a replay source with H.264
 * packets and with 10 ms tone packets on two started tracks. Each test calls save_replay and
 * checks the file, its streams, its name and what the recording indexer received. Names come from
 * the "{game}" template and the foreground info, and a taken name gets a numbered suffix. Some
 * tests put an ffmpeg wrapper script first on PATH, to kill the encoder mid-write or to take the
 * clip's name before the final move.
 */
#include "save/save_replay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/process.hpp"
#include "save/h264_fixture.hpp"
#include "support/result_matchers.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// Start of the window in 100 ns ticks (10,000,000 per second), so 50 s; fill() places the first
// video and audio packet here.
constexpr int64_t kStart = 50 * 10'000'000LL;

class FixedForeground : public ForegroundInfo {
public:
    std::optional<std::string> title;
    std::optional<std::string> game;
    std::optional<std::string> foreground_title() override { return title; }
    std::optional<std::string> foreground_game_name() override { return game; }
};

struct IndexCall {
    fs::path clip;
    std::optional<std::string> title;
    std::optional<std::string> game;
};

class SaveReplay : public ::testing::Test {
protected:
    // Three rings exist, but only Desktop and Mic are started tracks, so a clip holds four
    // streams: video, Mix, Desktop and Mic.
    void SetUp() override {
        recorder.clip_dir = clips.path();
        recorder.clip_name_template = "{game}";
        recorder.fps = 30;
        recorder.buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(120, 30));
        recorder.rings = make_audio_rings({{"Game", AudioTarget::process_tree, 1},
                                           {"Desktop", AudioTarget::desktop, 0},
                                           {"Mic", AudioTarget::microphone, 0}},
                                          120);
        // The game's track did not start.
        recorder.tracks = {{"Desktop", 1}, {"Mic", 2}};
    }

    // The audio covers the video, with 480 stereo frames per 10 ms packet and frames·100/30 + 1
    // packets; for example 60 frames (2 s) give 201 packets. Both tracks get the same chunk at the
    // same position, so they are identical and in phase.
    void fill(int frames) {
        for (auto& p : testing::h264_packets(frames, 30, kStart)) recorder.buffer->push(std::move(p));
        // 10 ms packets of a tone on each started track, covering the window.
        std::vector<float> chunk(480 * 2);
        const int packets = frames * 100 / 30 + 1;
        for (int n = 0; n < packets; ++n) {
            for (size_t i = 0; i < 480; ++i) {
                chunk[2 * i] = chunk[2 * i + 1] = 0.2f * std::sin(static_cast<float>(n * 480 + i) * 0.05f);
            }
            const uint64_t pos = static_cast<uint64_t>(kStart + n * 100'000);
            recorder.rings->on_packet(1, chunk, pos);
            recorder.rings->on_packet(2, chunk, pos);
        }
    }

    // Each call is recorded before the answer is chosen, so a failing indexer still shows up in
    // `calls`.
    ClipIndexer recording_indexer(bool succeed = true) {
        return [this, succeed](const fs::path& c, const std::optional<std::string>& t,
                               const std::optional<std::string>& g) -> Result<void> {
            calls.push_back({c, t, g});
            if (!succeed) return fail("probe failed");
            return {};
        };
    }

    // Member order matters: each ScratchDir is built before the ScopedEnv that points at it, and
    // destroyed after it.
    ScratchDir runtime;
    ScratchDir clips;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    ScopedEnv tz{"TZ", "UTC"};
    ReplaySource recorder;
    std::vector<IndexCall> calls;
};

TEST_F(SaveReplay, ClipHasMixAndTracksOfEqualLength) {
    fill(60);
    NoForegroundInfo none;
    auto r = save_replay(recorder, none, recording_indexer());
    ASSERT_THAT(r, testing::Succeeded());
    EXPECT_EQ(*r, clips / "Brivet.mp4");  // no window in front: {game} is empty
    const auto streams = testing::ffprobe_streams(*r);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[1]["tags"]["handler_name"], "Mix");
    EXPECT_EQ(streams[2]["tags"]["handler_name"], "Desktop");
    EXPECT_EQ(streams[3]["tags"]["handler_name"], "Mic");
    const double video = std::stod(streams[0]["duration"].get<std::string>());
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(std::stod(streams[i]["duration"].get<std::string>()), video, 0.1);
    // The Mix is the sum of Desktop and Mic (the same tone in phase, peak 0.4:
    // no gain needed): twice the level of either track.
    auto rms_of = [&](const std::string& stream) {
        // Decodes one audio stream to raw 32-bit floats and returns their RMS, or 0 if ffmpeg
        // could not run.
        auto pcm = run_process(
            Command{"ffmpeg", {"-v", "error", "-i", r->string(), "-map", stream, "-f", "f32le", "-"}, {}, {}});
        EXPECT_TRUE(pcm && pcm->status.success());
        if (!pcm) return 0.0;
        std::vector<float> samples(pcm->out.size() / sizeof(float));
        std::memcpy(samples.data(), pcm->out.data(), samples.size() * sizeof(float));
        double sum = 0;
        for (float v : samples) sum += double{v} * v;
        return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
    };
    const double mix = rms_of("0:a:0"), desktop = rms_of("0:a:1"), mic = rms_of("0:a:2");
    // A sine of peak 0.2 has an RMS of 0.2/√2 ≈ 0.141, and two in-phase copies summed give about
    // 0.283.
    EXPECT_NEAR(desktop, 0.2 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(mic, desktop, 0.005);
    EXPECT_NEAR(mix, 2 * desktop, 0.02);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].title);
    EXPECT_FALSE(calls[0].game);
}

// The second save finds the name taken and adds " (2)" instead of overwriting the first clip.
TEST_F(SaveReplay, SavingTwiceWithoutTimeKeepsBothClips) {
    fill(20);
    NoForegroundInfo none;
    auto first = save_replay(recorder, none, recording_indexer());
    auto second = save_replay(recorder, none, recording_indexer());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, clips / "Brivet.mp4");
    EXPECT_EQ(*second, clips / "Brivet (2).mp4");
    EXPECT_TRUE(fs::exists(*first));
    EXPECT_TRUE(fs::exists(*second));
}

TEST_F(SaveReplay, TheGameLabelNamesTheClipAndIndexFailureOnlyWarns) {
    fill(20);
    FixedForeground fg;
    fg.title = "Obby Run - Roblox";
    fg.game = "Obby Run";
    // The indexer fails here, yet the save still succeeds.
    auto r = save_replay(recorder, fg, recording_indexer(false));
    ASSERT_THAT(r, testing::Succeeded());
    EXPECT_EQ(*r, clips / "Obby Run.mp4");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Obby Run - Roblox");
    EXPECT_EQ(calls[0].game, "Obby Run");

    // The colon in this game name is dropped from the file name, while the space after it stays.
    fg.game = "Half-Life: Alyx";
    auto r2 = save_replay(recorder, fg, recording_indexer());
    ASSERT_TRUE(r2);
    EXPECT_EQ(*r2, clips / "Half-Life Alyx.mp4");
}

// An ffmpeg on PATH that runs the real one with a twist given as a script
// fragment; "$out" is the file it was told to write.
void put_ffmpeg_wrapper(const fs::path& bin, const std::string& after) {
    // `for out; do :; done` leaves $out holding the last argument, which is the output file ffmpeg
    // was given.
    fs::create_directories(bin);
    const fs::path script = bin / "ffmpeg";
    testing::spit(script, "#!/bin/sh\nfor out; do :; done\n" + after + "\n");
    fs::permissions(script, fs::perms::owner_all);
}

// This must run before PATH is changed, or `command -v` would find the wrapper itself; it falls
// back to the bare name if the lookup fails.
std::string real_ffmpeg() {
    auto r = run_process(Command{"sh", {"-c", "command -v ffmpeg"}, {}, {}});
    return r && r->status.success() ? std::string(r->out.substr(0, r->out.find('\n'))) : "ffmpeg";
}

TEST_F(SaveReplay, AnInterruptedSaveLeavesNoClip) {
    fill(20);
    // A .mp4.tmp output gets a few bytes, then the script kills its own shell with SIGKILL before
    // reaching exec; other ffmpeg calls run the real one.
    ScratchDir bin;
    // ffmpeg dies mid-write, as when the session ends under it.
    put_ffmpeg_wrapper(bin.path(),
                       "case \"$out\" in *.mp4.tmp) printf 'ftyp' > \"$out\"; kill -9 $$ ;; esac\n"
                       "exec \"" +
                           real_ffmpeg() + "\" \"$@\"");
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    NoForegroundInfo none;
    auto r = save_replay(recorder, none, recording_indexer());
    ASSERT_FALSE(r);
    // The error names the signal, the folder holds neither the partial clip nor its .tmp, and the
    // indexer was never called.
    EXPECT_TRUE(r.error().chained().starts_with("ffmpeg failed (signal: 9)")) << r.error().chained();
    EXPECT_TRUE(fs::is_empty(clips.path())) << "a broken clip or its temporary stayed";
    EXPECT_TRUE(calls.empty());
}

TEST_F(SaveReplay, TheClipAppearsOnlyCompleteAndNeverReplacesAFileThatTookItsName) {
    fill(20);
    // The wrapper exits 4 if the final name already exists. Otherwise it encodes into the .tmp
    // with the real ffmpeg, then writes 'not ours' at the final name.
    ScratchDir bin;
    // While the clip is written under its temporary name, its own name is
    // still free; another program takes it just before the move.
    put_ffmpeg_wrapper(bin.path(),
                       "final=\"${out%.tmp}\"\n"
                       "case \"$out\" in *.mp4.tmp) ;; *) exec \"" +
                           real_ffmpeg() +
                           "\" \"$@\" ;; esac\n"
                           "[ -e \"$final\" ] && exit 4\n"
                           "\"" +
                           real_ffmpeg() +
                           "\" \"$@\" || exit $?\n"
                           "printf 'not ours' > \"$final\"");
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    NoForegroundInfo none;
    auto r = save_replay(recorder, none, recording_indexer());
    ASSERT_THAT(r, testing::Succeeded());
    // The finished clip took the next free name, the other file kept its contents, and the .tmp is
    // gone.
    EXPECT_EQ(*r, clips / "Brivet (2).mp4");
    EXPECT_EQ(testing::slurp(clips / "Brivet.mp4"), "not ours");
    EXPECT_GT(fs::file_size(*r), 1000u);
    EXPECT_FALSE(fs::exists(clips / "Brivet.mp4.tmp"));
    EXPECT_EQ(testing::ffprobe_streams(*r).size(), 4u);
}

TEST_F(SaveReplay, NothingBufferedAndStoppedEncoder) {
    NoForegroundInfo none;
    auto empty = save_replay(recorder, none, recording_indexer());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().chained(), "nothing buffered yet");

    fill(10);
    // A recorded encoder failure stops the save even with packets buffered, before the indexer is
    // reached.
    recorder.encode_failure->set(Error("broken pipe").context("ffmpeg stopped accepting frames"));
    auto stopped = save_replay(recorder, none, recording_indexer());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().chained(), "video encoding stopped: ffmpeg stopped accepting frames: broken pipe");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace brivet
