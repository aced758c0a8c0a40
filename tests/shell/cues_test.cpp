/*
 * Tests the sound cues: cue_from_name maps a setting text to a CueSound, synthesise_cue renders
 * each cue as a fixed number of 16-bit samples, and wav_bytes wraps them in a 44-byte PCM WAV
 * header. ensure_cue_file writes that file into a folder only when it is missing, and
 * play_cue_for_notice picks a cue by notice kind and hands its file to a CuePlayer. WaitingPlayer
 * stands in for the player and lets the test block until plays arrive.
 */
#include "sound/cues.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/files.hpp"
#include "sound/cue_synth.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

// Reads a 4-byte field in host byte order; memcpy avoids an unaligned pointer read.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(CueFromName, LowerCasesAsciiAndFallsBackToBloom) {
    EXPECT_EQ(cue_from_name("ShUtTeR"), CueSound::shutter);
    EXPECT_EQ(cue_from_name("error"), CueSound::error);
    // Anything that isn't an exact cue name after ASCII lower-casing gives bloom, including the
    // empty string, a trailing space and non-ASCII bytes.
    for (const char* other : {"bloom", "chime", "", "shutter ", "\xC3\x89rror"}) {
        EXPECT_EQ(cue_from_name(other), CueSound::bloom) << other;
    }
    EXPECT_EQ(cue_file_name(CueSound::thump), "cue-thump.wav");
}

TEST(CueSynth, EveryCueHasTheFixedLengthASilentTailAndItsPeak) {
    struct Expect {
        CueSound cue;
        std::size_t silent_from;
        int peak;
    };
    // silent_from is the first index from which every sample must be zero; peak is the largest
    // absolute sample, allowed 3% either way.
    for (const Expect& e : std::vector<Expect>{{CueSound::shutter, 3528, 10190},
                                               {CueSound::thump, 7056, 16520},
                                               {CueSound::bloom, 18522, 9810},
                                               {CueSound::wood, 5512, 3850},
                                               {CueSound::swell, 6615, 5300},
                                               {CueSound::arcade, 6615, 4420},
                                               {CueSound::error, 13230, 6400}}) {
        auto samples = synthesise_cue(e.cue);
        ASSERT_EQ(samples.size(), kCueSamples);
        EXPECT_EQ(samples[0], 0);
        int peak = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
            if (i >= e.silent_from) {
                ASSERT_EQ(samples[i], 0) << cue_name(e.cue) << " at " << i;
            }
        }
        EXPECT_NEAR(peak, e.peak, e.peak * 0.03) << cue_name(e.cue);
        EXPECT_LE(peak, 31128);
        EXPECT_EQ(samples, synthesise_cue(e.cue));  // deterministic
    }
}

TEST(CueSynth, WavHeaderIsTheCanonicalPcmHeader) {
    std::string wav = wav_bytes(synthesise_cue(CueSound::bloom));
    // 57374 bytes is the 44-byte header plus 57330 bytes of data, that is, 28665 two-byte samples.
    ASSERT_EQ(wav.size(), 57374u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own first 8 bytes: 57374 - 8.
    EXPECT_EQ(u32_at(wav, 4), 57366u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    // Format tag and channel count are two 16-bit fields read here as one little-endian word.
    EXPECT_EQ(u32_at(wav, 20), 1u | (1u << 16));  // PCM, mono
    EXPECT_EQ(u32_at(wav, 24), 44100u);
    // The byte rate is 44100 samples a second times 2 bytes.
    EXPECT_EQ(u32_at(wav, 28), 88200u);
    // Block align of 2 in the low half, 16 bits per sample in the high half.
    EXPECT_EQ(u32_at(wav, 32), 2u | (16u << 16));
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32_at(wav, 40), 57330u);
}

TEST(EnsureCueFile, CreatesTheFolderAndFileAndNeverRewritesAUserFile) {
    ScratchDir dir;
    fs::path cues = dir / "data" / "cues";
    auto made = ensure_cue_file(cues, CueSound::thump);
    ASSERT_TRUE(made) << made.error().chained();
    EXPECT_EQ(*made, cues / "cue-thump.wav");
    EXPECT_EQ(fs::file_size(*made), 57374u);

    // A file the user placed there: ensure_cue_file must still succeed and leave it as it is.
    ASSERT_TRUE(write_file_atomic(cues / "cue-error.wav", "mine"));
    ASSERT_TRUE(ensure_cue_file(cues, CueSound::error));
    EXPECT_EQ(*read_file(cues / "cue-error.wav"), "mine");
}

TEST(EnsureCueFile, AnUnwritableFolderFailsWithThePath) {
    ScratchDir dir;
    // A regular file sits where the cues folder's parent should be, so the folder cannot be
    // created, and the error must name the cue file.
    ASSERT_TRUE(write_file_atomic(dir / "file", "x"));
    auto r = ensure_cue_file(dir / "file" / "cues", CueSound::wood);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().chained().find("cue-wood.wav"), std::string::npos);
}

// Records each played path under a mutex and wakes waiters, since plays may arrive from another
// thread.
struct WaitingPlayer : platform::CuePlayer {
    std::mutex m;
    std::condition_variable cv;
    std::vector<fs::path> played;
    void play_file(const fs::path& p) override {
        std::lock_guard lock(m);
        played.push_back(p);
        cv.notify_all();
    }
    std::vector<fs::path> wait_for(std::size_t n) {
        std::unique_lock lock(m);
        // Blocks until at least n paths have arrived, then returns a copy of all of them.
        cv.wait(lock, [&] { return played.size() >= n; });
        return played;
    }
};

TEST(PlayCueForNotice, PicksTheCueByKind) {
    ScratchDir dir;
    WaitingPlayer player;
    // One settings lookup returns a clip sound name in mixed case, the other fails.
    auto clip_sound = [] { return Result<std::string>(std::string("Arcade")); };
    auto unreadable = [] { return Result<std::string>(fail("settings unreadable")); };
    play_cue_for_notice(player, dir.path(), "saving", clip_sound);
    // Waiting here pins the first play before the next calls. The test expects saved and ready to
    // play nothing, since the second file heard is the error cue.
    player.wait_for(1);
    play_cue_for_notice(player, dir.path(), "saved", clip_sound);
    play_cue_for_notice(player, dir.path(), "ready", clip_sound);
    play_cue_for_notice(player, dir.path(), "error", clip_sound);
    player.wait_for(2);
    play_cue_for_notice(player, dir.path(), "saving", unreadable);
    auto played = player.wait_for(3);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].filename(), "cue-arcade.wav");
    EXPECT_EQ(played[1].filename(), "cue-error.wav");
    // When the clip sound setting can't be read, saving falls back to bloom.
    EXPECT_EQ(played[2].filename(), "cue-bloom.wav");
}

}  // namespace
}  // namespace brivet
