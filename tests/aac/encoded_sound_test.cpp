// The sound kept as AAC while recording, against real ffmpeg: a clip made
// from the copied packets must sound, and keep its time, like a clip whose
// sound was encoded for it.
#include "aac/encoded_sound.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "base/process.hpp"
#include "buffer/audio_rings.hpp"
#include "buffer/replay_buffer.hpp"
#include "save/h264_fixture.hpp"
#include "save/mux_clip.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScratchDir;

constexpr int64_t kStart = 40 * 10'000'000LL;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int kRate = 48000;

int64_t at_seconds(double s) { return kStart + static_cast<int64_t>(std::llround(s * kTicksPerSecond)); }

// A 3 kHz burst of 2 ms, loud enough to find, starting at frame `onset`.
float burst(int64_t frame, int64_t onset) {
    const int64_t i = frame - onset;
    if (i < 0 || i >= 96) return 0.0f;
    return 0.6f * std::sin(2.0f * 3.14159265f * 3000.0f * static_cast<float>(i) / kRate);
}

// The sound of both tracks, in 10 ms chunks from kStart, to the raw rings and
// the encoders, as the capture threads hand it over.
class Recording {
public:
    using Signal = std::function<float(size_t track, int64_t frame)>;
    explicit Recording(std::vector<std::vector<size_t>> streams, uint32_t buffer_secs = 60,
                       std::optional<int64_t> pictures_since = std::nullopt,
                       std::shared_ptr<const SoundReach> reach = nullptr)
        : rings(make_audio_rings({{"Desktop", AudioTarget::desktop, 0}, {"Mic", AudioTarget::microphone, 0}},
                                 buffer_secs, reach)),
          sound(std::make_shared<EncodedSound>(2, buffer_secs, reach)) {
        auto r = sound->start(std::move(streams), pictures_since);
        EXPECT_TRUE(r) << r.error().chained();
    }

    void play(double seconds, const Signal& signal, std::vector<size_t> tracks = {0, 1}) {
        hand_over(seconds, signal, tracks);
        ASSERT_TRUE(sound->wait_caught_up(30s));
    }

    // As the capture threads do, without waiting for the encoders.
    void hand_over(double seconds, const Signal& signal, std::vector<size_t> tracks = {0, 1}) {
        std::vector<float> chunk(480 * 2);
        for (int64_t n = played_; n < played_ + static_cast<int64_t>(seconds * 100); ++n) {
            for (size_t t : tracks) {
                for (int64_t i = 0; i < 480; ++i) chunk[2 * i] = chunk[2 * i + 1] = signal(t, n * 480 + i);
                const auto pos = static_cast<uint64_t>(kStart + n * 100'000);
                rings->on_packet(t, chunk, pos);
                sound->on_packet(t, chunk, pos);
            }
        }
        played_ += static_cast<int64_t>(seconds * 100);
    }

    // Time passes without any sound from any track.
    void pause(double seconds) { played_ += static_cast<int64_t>(seconds * 100); }

    std::shared_ptr<AudioRings> rings;
    std::shared_ptr<EncodedSound> sound;

private:
    int64_t played_ = 0;
};

class EncodedSoundClip : public ::testing::Test {
protected:
    // A clip of [start, end) with the two tracks; with `copy`, every stream
    // the recording holds is copied from it. `asked` collects the track sets
    // the mux asked the recording for.
    fs::path clip(Recording& rec, int64_t start, int64_t end, bool copy, const std::string& name,
                  std::vector<std::vector<size_t>>* asked = nullptr) {
        const int frames = static_cast<int>((end - start) * 30 / kTicksPerSecond);
        std::vector<PacketRef> packets;
        for (auto& p : testing::h264_packets(frames, 30, start))
            packets.push_back(std::make_shared<const Packet>(std::move(p)));
        MuxJob job{std::move(packets), collect_audio_tracks({{"Desktop", 0}, {"Mic", 1}}, *rec.rings, start, end),
                   clips / name, std::nullopt, 30};
        if (copy) {
            job.encoded_sound = [&rec, start, end, asked](const std::vector<size_t>& tracks) {
                if (asked) asked->push_back(tracks);
                return rec.sound->cut(tracks, start, end);
            };
        }
        auto r = mux_clip(std::move(job));
        EXPECT_TRUE(r) << r.error().chained();
        return clips / name;
    }

    // The left channel of audio stream `index`, decoded.
    static std::vector<float> decoded(const fs::path& clip, int index) {
        auto pcm = run_process(Command{
            "ffmpeg",
            {"-v", "error", "-i", clip.string(), "-map", fmt::format("0:a:{}", index), "-f", "f32le", "-ac", "2", "-"},
            {},
            {}});
        EXPECT_TRUE(pcm && pcm->status.success());
        std::vector<float> left;
        if (!pcm) return left;
        for (size_t i = 0; i + 8 <= pcm->out.size(); i += 8) {
            float v;
            std::memcpy(&v, pcm->out.data() + i, 4);
            left.push_back(v);
        }
        return left;
    }

    // The first frame above half the burst's level.
    static int64_t onset(const std::vector<float>& samples, int64_t from = 0) {
        for (size_t i = static_cast<size_t>(from); i < samples.size(); ++i) {
            if (std::fabs(samples[i]) > 0.3f) return static_cast<int64_t>(i);
        }
        return -1;
    }

    static float peak(const std::vector<float>& samples) {
        float p = 0;
        for (float v : samples) p = std::max(p, std::fabs(v));
        return p;
    }

    ScratchDir runtime;
    ScratchDir clips;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
};

TEST_F(EncodedSoundClip, CopiedSoundKeepsItsTimeAndLengthLikeSoundEncodedForTheClip) {
    Recording rec({{0, 1}, {0}, {1}});
    // A burst on the Desktop at 7.3 s and on the Mic at 9.1 s after kStart.
    const int64_t desktop_burst = 73 * kRate / 10, mic_burst = 91 * kRate / 10;
    rec.play(12, [&](size_t t, int64_t f) { return burst(f, t == 0 ? desktop_burst : mic_burst); });

    // A window that starts in the middle of a packet.
    const int64_t start = at_seconds(2.5123), end = start + 8 * kTicksPerSecond;
    std::vector<std::vector<size_t>> asked;
    const fs::path copied = clip(rec, start, end, true, "copied.mp4", &asked);
    const fs::path encoded = clip(rec, start, end, false, "encoded.mp4");
    EXPECT_EQ(asked, (std::vector<std::vector<size_t>>{{0, 1}, {0}, {1}}));

    const auto streams = testing::ffprobe_streams(copied);
    ASSERT_EQ(streams.size(), 4u);
    const char* names[] = {"Mix", "Desktop", "Mic"};
    const int64_t start_frame = (start - kStart) * kRate / kTicksPerSecond;
    const int64_t expected[3][2] = {{desktop_burst, mic_burst}, {desktop_burst, -1}, {-1, mic_burst}};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(streams[s + 1]["codec_name"], "aac");
        EXPECT_EQ(streams[s + 1]["tags"]["handler_name"], names[s]);
        EXPECT_EQ(streams[s + 1]["disposition"]["default"], s == 0 ? 1 : 0);
        const auto a = decoded(copied, s), b = decoded(encoded, s);
        ASSERT_EQ(b.size(), 8u * kRate) << names[s];
        EXPECT_LE(std::llabs(static_cast<int64_t>(a.size()) - 8 * kRate), 512) << names[s] << ": " << a.size();
        // Each burst sits at its frame in both clips, within an AAC
        // transient's smear, and the copy is where the fresh encode is.
        int64_t from = 0;
        for (int64_t at : expected[s]) {
            if (at < 0) continue;
            const int64_t in_copy = onset(a, from), in_encoded = onset(b, from);
            EXPECT_NEAR(static_cast<double>(in_encoded), static_cast<double>(at - start_frame), 8.0) << names[s];
            EXPECT_NEAR(static_cast<double>(in_copy), static_cast<double>(in_encoded), 4.0) << names[s];
            from = at - start_frame + 200;
        }
        EXPECT_LT(peak(a), 0.8f) << names[s];
    }
    // The Desktop track does not hold the Mic's burst.
    EXPECT_EQ(onset(decoded(copied, 1), mic_burst - start_frame - 1000), -1);
}

TEST_F(EncodedSoundClip, ATurnedDownMixIsEncodedFromTheRawSound) {
    Recording rec({{0, 1}, {0}, {1}});
    // The same loud tone on both: the sum peaks at 1.4, so the clip's mix is
    // turned down to 0.98, which the unit-gain mix kept while recording is not.
    rec.play(4, [](size_t, int64_t f) {
        return 0.7f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(f) / kRate);
    });
    std::vector<std::vector<size_t>> asked;
    const fs::path c = clip(rec, at_seconds(1), at_seconds(3), true, "loud.mp4", &asked);
    EXPECT_EQ(asked, (std::vector<std::vector<size_t>>{{0}, {1}}));
    EXPECT_NEAR(peak(decoded(c, 0)), 0.98f, 0.03f);
    EXPECT_NEAR(peak(decoded(c, 1)), 0.7f, 0.03f);
}

TEST(EncodedSound, AQuietTrackIsPaddedSoItsStreamsGoOn) {
    Recording rec({{0, 1}, {1}});
    // Only the first track delivers: after two seconds the quiet one is
    // filled with silence behind it, so the mix keeps being encoded.
    rec.play(6, [](size_t, int64_t f) { return 0.25f * std::sin(static_cast<float>(f) * 0.05f); }, {0});
    EXPECT_TRUE(rec.sound->cut({0, 1}, at_seconds(1), at_seconds(3)));
    EXPECT_TRUE(rec.sound->cut({1}, at_seconds(1), at_seconds(3)));
    // Up to the newest sound, the quiet track is padded when the save asks.
    EXPECT_TRUE(rec.sound->cut({1, 0}, at_seconds(4), at_seconds(5.9)));
}

TEST(EncodedSound, ALongSilenceOfEveryTrackIsBridged) {
    // The sound server stalls for 40 s (more than ten seconds of padding at
    // once), then delivers again: the gap becomes silence and the streams go on.
    Recording rec({{0, 1}, {0}}, 60);
    auto tone = [](size_t, int64_t f) { return 0.25f * std::sin(static_cast<float>(f) * 0.05f); };
    rec.play(2, tone);
    rec.pause(40);
    rec.play(3, tone);
    for (const std::vector<size_t>& stream : {std::vector<size_t>{0, 1}, std::vector<size_t>{0}}) {
        EXPECT_TRUE(rec.sound->cut(stream, at_seconds(1), at_seconds(44)));
        EXPECT_TRUE(rec.sound->cut(stream, at_seconds(42.5), at_seconds(44.5)));
    }
}

TEST(EncodedSound, NoCutItCannotPlayRight) {
    Recording rec({{0, 1}, {0}});
    EXPECT_FALSE(rec.sound->cut({0}, at_seconds(0), at_seconds(1))) << "nothing played yet";
    rec.play(3, [](size_t, int64_t) { return 0.1f; });
    EXPECT_FALSE(rec.sound->cut({1}, at_seconds(0), at_seconds(1))) << "no stream of the second track alone";
    EXPECT_FALSE(rec.sound->cut({0}, at_seconds(-1.5), at_seconds(1))) << "before the kept sound begins";
    EXPECT_TRUE(rec.sound->cut({0}, at_seconds(-0.5), at_seconds(1))) << "the second of silence in front";
}

TEST(EncodedSound, TheKeptSoundReachesBackToTheFirstPicture) {
    // The pictures began 5 s before the sound server delivered anything.
    Recording rec({{0}}, 60, at_seconds(-5));
    rec.play(2, [](size_t, int64_t) { return 0.1f; });
    EXPECT_TRUE(rec.sound->cut({0}, at_seconds(-4.9), at_seconds(1.5))) << "from the first picture";
    EXPECT_FALSE(rec.sound->cut({0}, at_seconds(-5.5), at_seconds(1.5))) << "before the first picture";
}

// A group of pictures that outlasts the kept length (an encoder that keeps
// few of the frames) keeps its sound encoded while pictures come; once they
// stop coming, the kept length alone bounds it.
TEST(EncodedSound, KeepsTheSoundOfTheOldestBufferedPictureWhilePicturesCome) {
    struct Case {
        double newest_picture;  // seconds
        bool kept;
    };
    for (const Case c : {Case{7.9, true}, Case{2, false}}) {
        SharedReplayBuffer pictures(make_replay_buffer(1, 30));
        pictures.push(Packet{{0, 0, 0, 1, 0x65}, at_seconds(0), true});
        pictures.push(Packet{{0, 0, 0, 1, 0x41}, at_seconds(c.newest_picture), false});
        // 1 s kept: the packets cover 5 s, and 8 s are played.
        Recording rec({{0}}, 1, std::nullopt, pictures.sound_reach());
        rec.play(8, [](size_t, int64_t) { return 0.1f; }, {0});
        EXPECT_EQ(rec.sound->cut({0}, at_seconds(0.5), at_seconds(7)).has_value(), c.kept) << c.newest_picture;
        EXPECT_TRUE(rec.sound->cut({0}, at_seconds(4), at_seconds(7))) << c.newest_picture;
    }
}

// The sound encoders this process runs (ffmpeg writing ADTS).
std::vector<pid_t> sound_encoders() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = testing::slurp(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) != 1 || ppid != ::getpid()) continue;
        if (testing::slurp(entry.path() / "cmdline").find("adts") != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

TEST(EncodedSound, AStarvedEncoderFallsBehindAndCatchesUpWithinItsBacklog) {
    // The encoder gets no time at all (stopped, as on a machine whose cores a
    // game keeps busy) while the sound goes on arriving. Sound waits for it up
    // to the kept length and a margin; past that the stream drops what waits
    // and starts again, so the newest sound is kept again.
    struct Case {
        const char* name;
        uint32_t buffer_secs;
        double stalled_sound_secs;  // sound handed over while it is stopped
        std::chrono::seconds stalled_for;
        bool kept;
    };
    const Case cases[] = {
        {"a long stall with a backlog in bounds", 20, 4, 12s, true},
        {"a backlog past the kept length and the margin", 1, 40, 0s, true},
    };
    auto tone = [](size_t, int64_t f) { return 0.25f * std::sin(static_cast<float>(f) * 0.05f); };
    for (const auto& c : cases) {
        Recording rec(std::vector<std::vector<size_t>>{{0}}, c.buffer_secs);
        rec.play(1, tone, {0});
        const auto encoders = sound_encoders();
        ASSERT_EQ(encoders.size(), 1u) << c.name;
        ASSERT_EQ(::kill(encoders[0], SIGSTOP), 0);
        rec.hand_over(c.stalled_sound_secs, tone, {0});
        std::this_thread::sleep_for(c.stalled_for);
        (void)::kill(encoders[0], SIGCONT);  // gone already when its stream started again
        rec.play(0.5, tone, {0});
        const double end = 1 + c.stalled_sound_secs + 0.5;
        EXPECT_EQ(rec.sound->cut({0}, at_seconds(end - 1.5), at_seconds(end - 0.2)).has_value(), c.kept) << c.name;
    }
}

TEST_F(EncodedSoundClip, AStreamThatFellTooFarBehindStartsAgainAndKeepsItsTime) {
    // The encoder gets no time while 40 s of sound arrive, more than the 1 s
    // kept and the margin: the stream starts again with a new encoder part
    // of the way through, and the sound after that is kept at its own time.
    Recording rec(std::vector<std::vector<size_t>>{{0}}, 1);
    const int64_t late_burst = 43 * kRate;
    auto sound = [&](size_t t, int64_t f) { return t == 0 ? burst(f, late_burst) : 0.0f; };
    rec.play(1, sound);
    const auto encoders = sound_encoders();
    ASSERT_EQ(encoders.size(), 1u);
    ASSERT_EQ(::kill(encoders[0], SIGSTOP), 0);
    rec.hand_over(40, sound);
    (void)::kill(encoders[0], SIGCONT);
    rec.play(4, sound);
    const auto now = sound_encoders();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], encoders[0]) << "the stalled encoder is still there";

    // What waited when it started again is gone; what came after is kept.
    EXPECT_FALSE(rec.sound->cut({0}, at_seconds(5), at_seconds(8)));
    const int64_t start = at_seconds(41.2345), end = at_seconds(44.5);
    ASSERT_TRUE(rec.sound->cut({0}, start, end));
    const fs::path copied = clip(rec, start, end, true, "copied.mp4");
    const fs::path encoded = clip(rec, start, end, false, "encoded.mp4");
    // The Desktop stream, copied in one clip and encoded in the other, holds
    // the burst at the same place.
    const auto a = decoded(copied, 1), b = decoded(encoded, 1);
    const int64_t at = late_burst - (start - kStart) * kRate / kTicksPerSecond;
    EXPECT_NEAR(static_cast<double>(onset(b)), static_cast<double>(at), 8.0);
    EXPECT_NEAR(static_cast<double>(onset(a)), static_cast<double>(onset(b)), 4.0);
}

TEST(EncodedSound, AnEncoderThatDiesLeavesItsStreamToTheSave) {
    ScratchDir bin;
    auto real = run_process(Command{"sh", {"-c", "command -v ffmpeg"}, {}, {}});
    ASSERT_TRUE(real && real->status.success());
    testing::spit(bin / "ffmpeg", "#!/bin/sh\ncase \"$*\" in *adts*) exit 3 ;; esac\nexec " +
                                      real->out.substr(0, real->out.find('\n')) + " \"$@\"\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    Recording rec(std::vector<std::vector<size_t>>{{0}});
    rec.play(2, [](size_t, int64_t) { return 0.1f; });
    EXPECT_FALSE(rec.sound->cut({0}, at_seconds(0), at_seconds(1)));
}

}  // namespace
}  // namespace brivet
