// The track logic over a scripted audio source.
#include "capture/audio/audio_track.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace brivet {
namespace {

using platform::AudioPacket;

// One scripted packet, copied field by field into an AudioPacket by ScriptedStream::next_packet.
struct Scripted {
    std::vector<float> samples;  // empty: null pointer
    std::uint32_t frames = 0;
    std::int64_t position = 0;
    bool discontinuity = false;
    bool silent = false;
};

class ScriptedStream : public platform::AudioStream {
public:
    explicit ScriptedStream(std::deque<Scripted> packets) : packets_(std::move(packets)) {}
    // Reports data ready while packets remain; once the script is used up it sleeps a tenth of the
    // timeout and reports none.
    bool wait(std::chrono::milliseconds timeout) override {
        if (packets_.empty()) {
            std::this_thread::sleep_for(timeout / 10);
            return false;
        }
        return true;
    }
    Result<std::optional<AudioPacket>> next_packet() override {
        if (packets_.empty()) return std::optional<AudioPacket>();
        // The packet moves into current_ so that p.samples, which points into its vector, stays
        // valid until the next call replaces it.
        current_ = std::move(packets_.front());
        packets_.pop_front();
        AudioPacket p;
        p.samples = current_.samples.empty() ? nullptr : current_.samples.data();
        p.frames = current_.frames;
        p.position = current_.position;
        p.discontinuity = current_.discontinuity;
        p.silent = current_.silent;
        return std::optional<AudioPacket>(p);
    }

private:
    std::deque<Scripted> packets_;
    Scripted current_;
};

class ScriptedSource : public platform::AudioSource {
public:
    std::deque<Scripted> packets;
    std::optional<Error> refuse;
    bool throw_on_open = false;
    platform::AudioTarget opened_target{};
    std::uint32_t opened_pid = 0;
    // Checks throw_on_open first, then refuse; only a successful open records target and pid and
    // hands the whole packet script to the stream, leaving packets empty.
    Result<std::unique_ptr<platform::AudioStream>> open(platform::AudioTarget target, std::uint32_t pid) override {
        if (throw_on_open) throw std::runtime_error("boom");
        if (refuse) return fail(*refuse);
        opened_target = target;
        opened_pid = pid;
        return std::unique_ptr<platform::AudioStream>(new ScriptedStream(std::move(packets)));
    }
};

struct Received {
    std::uint64_t index;
    std::vector<float> samples;
    std::uint64_t position;
};

class RecordingSink : public AudioSink {
public:
    // Copies the span under the lock and wakes wait_for, so the test thread can block until enough
    // packets have come in.
    void on_packet(std::uint64_t index, std::span<const float> samples, std::uint64_t position) override {
        std::lock_guard lock(mutex);
        got.push_back({index, {samples.begin(), samples.end()}, position});
        cv.notify_all();
    }
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        // Gives up after five seconds, returning false when fewer than n packets arrived.
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Received> got;
};

TEST(AudioTrack, DeliversPacketsWithIndexAndPositionAndZerosForSilence) {
    auto source = std::make_shared<ScriptedSource>();
    // Five packets give four deliveries: the zero-frame one is dropped, the null one becomes 3
    // frames × 2 channels = 6 zeros, and the one flagged silent becomes 2 zeros even though it
    // carries 0.9.
    source->packets = {
        {{0.5f, -0.5f, 0.25f, -0.25f}, 2, 1000},
        {{}, 3, 2000},                         // hole: null data
        {{0.9f, 0.9f}, 1, 3000, false, true},  // flagged silent
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0, 4000},   // empty: skipped
        {{0.125f, 0.125f}, 1, 5000},
    };
    auto sink = std::make_shared<RecordingSink>();
    auto handle = start_audio_track(7, "Game", AudioTarget::process_tree, 4242, sink, source);
    ASSERT_TRUE(handle) << fmt::format("{:#}", handle.error());
    EXPECT_EQ(handle->name(), "Game");
    EXPECT_EQ(source->opened_target, platform::AudioTarget::process_tree);
    EXPECT_EQ(source->opened_pid, 4242u);
    // Stopping only after the fourth delivery makes the exact count below meaningful.
    ASSERT_TRUE(sink->wait_for(4));
    stop_audio_track(std::move(*handle));

    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->got.size(), 4u);
    // The index 7 given to start_audio_track is the index the sink receives.
    EXPECT_EQ(sink->got[0].index, 7u);
    EXPECT_EQ(sink->got[0].samples, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));
    EXPECT_EQ(sink->got[0].position, 1000u);
    EXPECT_EQ(sink->got[1].samples, std::vector<float>(6, 0.0f));
    EXPECT_EQ(sink->got[1].position, 2000u);
    EXPECT_EQ(sink->got[2].samples, std::vector<float>(2, 0.0f));
    EXPECT_EQ(sink->got[3].samples, (std::vector<float>{0.125f, 0.125f}));
    EXPECT_EQ(sink->got[3].position, 5000u);
}

TEST(AudioTrack, AFailedStartReturnsTheSourcesError) {
    auto source = std::make_shared<ScriptedSource>();
    // The context wraps the source's error, and chained() joins the two with a colon.
    source->refuse = Error("Connection refused").context("could not connect to the sound server");
    auto handle = start_audio_track(0, "Mic", AudioTarget::microphone, 0, std::make_shared<RecordingSink>(), source);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().chained(), "could not connect to the sound server: Connection refused");
}

TEST(AudioTrack, AThreadThatDiesBeforeReportingIsNamed) {
    auto source = std::make_shared<ScriptedSource>();
    // An exception thrown from open is reported as a fixed startup error rather than its own
    // message.
    source->throw_on_open = true;
    auto handle = start_audio_track(0, "Mic", AudioTarget::microphone, 0, std::make_shared<RecordingSink>(), source);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().chained(), "audio thread died during startup");
}

TEST(AudioTrack, GlitchesAreReportedAtTheSecondAndEveryFiftieth) {
    std::vector<std::uint64_t> reported;
    for (std::uint64_t n = 1; n <= 150; ++n) {
        // Of counts 1 to 150, only the second and each multiple of 50 are reported.
        if (glitch_is_reported(n)) reported.push_back(n);
    }
    EXPECT_EQ(reported, (std::vector<std::uint64_t>{2, 50, 100, 150}));
}

TEST(AudioTrack, ThreadNamesFitFifteenBytesWithoutSplittingCharacters) {
    EXPECT_EQ(audio_thread_name("Desktop"), "audio-Desktop");
    EXPECT_EQ(audio_thread_name("Mic"), "audio-Mic");
    // "audio-" takes 6 bytes, leaving 9 for the name, "Counter-S", within the 15-byte limit.
    EXPECT_EQ(audio_thread_name("Counter-Strike 2"), "audio-Counter-S");
    // "audio-abcdefgh" is 14 bytes; the two-byte "é" would end at byte 16.
    EXPECT_EQ(audio_thread_name("abcdefgh\xC3\xA9"), "audio-abcdefgh");
}

}  // namespace
}  // namespace brivet
