// The recorder's portable parts over fakes: pacer, recorder thread and
// hotkey statuses, save worker notices, status JSON and the storage cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "pipeline/capture_pipeline.hpp"
#include "pipeline/pacer.hpp"
#include "pipeline/recorder_thread.hpp"
#include "pipeline/save_worker.hpp"
#include "pipeline/status.hpp"
#include "pipeline/storage_stats.hpp"
#include "platform/fake/synthetic_audio.hpp"
#include "platform/fake/synthetic_screen.hpp"
#include "platform/media_clock.hpp"
#include "shell/recorded_app.hpp"
#include "support/bgra_image.hpp"
#include "support/eventually.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using brivet::testing::eventually;

// Gives one packet per picture; fails from picture `fail_at` on.
class CountingEncoder : public Encoder {
public:
    // fail_at 0 means encodes never fail; otherwise the call numbered fail_at and every later one
    // fail, so CountingEncoder(2) encodes one picture and then fails.
    explicit CountingEncoder(std::uint64_t fail_at = 0) : fail_at_(fail_at) {}
    Result<std::optional<Packet>> encode_frame(const VideoFrame&, int64_t pts) override {
        ++calls;
        if (fail_at_ && calls >= fail_at_) return fail(Error("broken pipe").context("ffmpeg stopped accepting frames"));
        return std::optional<Packet>(Packet{{0, 0, 0, 1, 0x65}, pts, true});
    }
    std::string label() const override { return "fake"; }
    bool runs_on_cpu() const override { return true; }
    // Atomic because the pacer thread counts while the test thread reads.
    std::atomic<std::uint64_t> calls{0};

private:
    std::uint64_t fail_at_;
};

TEST(Pacer, EncodesNothingBeforeTheFirstFrameThenStampsEveryPictureWithItsOwnTimeAndCountsThem) {
    auto enc = std::make_unique<CountingEncoder>();
    CountingEncoder* raw = enc.get();
    auto shared = std::make_shared<SharedEncoder>(std::move(enc));
    auto slot = std::make_shared<FrameSlot>(shared, 4, 2);
    auto buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(10, 100));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto counts = std::make_shared<PacerCounts>();
    // The pacer runs on its own thread, ticking 100 times a second, until stop is set.
    auto pacer = spawn_pacer({slot, buffer, stop, std::make_shared<EncodeFailure>(), counts}, 100);
    ASSERT_TRUE(pacer);
    // About six ticks pass with an empty slot, and none of them may reach the encoder.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(raw->calls.load(), 0u);
    auto img = testing::BgraImage::solid(4, 2, 0, 0, 0);
    const int64_t captured = platform::media_now();
    slot->store_latest_frame(img.view(), captured);
    // The single picture is encoded again on every tick, so three encodes show it repeating.
    ASSERT_TRUE(eventually([&] { return raw->calls.load() >= 3; }));
    // A picture stamped before the pictures already encoded (its capture
    // ran late) still comes after them.
    slot->store_latest_frame(img.view(), captured + 1);
    // Counting from here makes the wait cover the second picture and its repeats, not the encodes
    // already done.
    const uint64_t seen = raw->calls.load();
    ASSERT_TRUE(eventually([&] { return raw->calls.load() >= seen + 3; }));
    stop->store(true);
    pacer->join();
    // Read after join, so every stamp the pacer gave is at or before it.
    const int64_t after = platform::media_now();

    std::vector<int64_t> stamps;
    for (const auto& p : buffer->snapshot().packets) stamps.push_back(p->pts);
    // Three encodes before the second picture plus at least three after it.
    ASSERT_GE(stamps.size(), 6u);
    // The new picture keeps its capture time; the same picture again is
    // shown from its own tick on; no two share a time.
    EXPECT_EQ(stamps.front(), captured);
    for (size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_GT(stamps[i], stamps[i - 1]) << "picture " << i;
        EXPECT_LE(stamps[i], after) << "picture " << i;
    }
    // The repeats follow the pacer's ticks (100 per second), not one
    // another by a clock unit.
    EXPECT_GT(stamps[2] - stamps[0], 10'000);

    // Two pictures reached the encoder; every other encode showed one again.
    EXPECT_EQ(slot->grabbed.load(), 2u);
    EXPECT_EQ(slot->frames.load(), 2u);
    EXPECT_EQ(counts->new_pictures.load(), 2u);
    // Every encode beyond the two new pictures is a repeat, and every packet encoded was kept in
    // the buffer.
    EXPECT_EQ(counts->repeats.load(), raw->calls.load() - 2);
    EXPECT_EQ(counts->kept.load(), stamps.size());
}

// Checks each encode: a picture is never stamped before it was captured.
class StampCheckingEncoder : public Encoder {
public:
    Result<std::optional<Packet>> encode_frame(const VideoFrame& picture, int64_t pts) override {
        ++calls;
        // A stamp earlier than the picture's capture time counts as early.
        if (pts < picture.time) ++early;
        return std::optional<Packet>(Packet{{0, 0, 0, 1, 0x65}, pts, true});
    }
    std::string label() const override { return "stamp check"; }
    bool runs_on_cpu() const override { return true; }
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> early{0};
};

TEST(Pacer, APictureReplacedWhileThePacerTakesItIsNotStampedWithItsPredecessorsTime) {
    auto enc = std::make_unique<StampCheckingEncoder>();
    StampCheckingEncoder* raw = enc.get();
    auto slot = std::make_shared<FrameSlot>(std::make_shared<SharedEncoder>(std::move(enc)), 4, 2);
    auto buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(10, 1000));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto counts = std::make_shared<PacerCounts>();
    // A screen source that never rests: a new picture is stored at every
    // moment the pacer may look at the slot.
    std::atomic<bool> storing{true};
    // Stores run without pause until told to stop, racing the pacer's reads of the slot.
    std::thread screen([&] {
        auto img = testing::BgraImage::solid(4, 2, 50, 50, 50);
        while (storing.load()) slot->store_latest_frame(img.view(), platform::media_now());
    });
    // At 1000 ticks a second the race is met many times before 300 new pictures are counted.
    auto pacer = spawn_pacer({slot, buffer, stop, std::make_shared<EncodeFailure>(), counts}, 1000);
    ASSERT_TRUE(pacer);
    ASSERT_TRUE(eventually([&] { return counts->new_pictures.load() >= 300; }));
    // The pacer is stopped and joined before the screen thread, so the stores keep racing it up to
    // its last tick.
    stop->store(true);
    pacer->join();
    storing.store(false);
    screen.join();
    EXPECT_EQ(raw->early.load(), 0u) << "of " << raw->calls.load() << " encodes";
}

TEST(Pacer, AnEncodeErrorEndsItAndIsKeptForSaves) {
    auto shared = std::make_shared<SharedEncoder>(std::make_unique<CountingEncoder>(2));
    auto slot = std::make_shared<FrameSlot>(shared, 4, 2);
    auto img = testing::BgraImage::solid(4, 2, 0, 0, 0);
    slot->store_latest_frame(img.view(), 1);
    auto failure = std::make_shared<EncodeFailure>();
    auto buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(10, 100));
    // Runs on the test thread; stop stays false, so the loop ends only through the second encode
    // failing.
    pacer_loop({slot, buffer, std::make_shared<std::atomic<bool>>(false), failure}, 100);  // returns by itself
    ASSERT_TRUE(failure->get());
    // chained joins the context and its cause with ": ".
    EXPECT_EQ(failure->get()->chained(), "ffmpeg stopped accepting frames: broken pipe");
    // One second in nanoseconds divided by the rate, truncated: 1e9 / 60 = 16,666,666.67 gives
    // 16,666,666.
    EXPECT_EQ(pacer_interval_ns(60), 16'666'666u);
    EXPECT_EQ(pacer_interval_ns(1), 1'000'000'000u);
}

// Scripted hotkey service: combinations in `taken` are refused, a key code
// of 0x2F is not on the keyboard; presses are queued by the test.
class FakeHotkeys : public platform::HotkeyService {
public:
    // Every call is logged before the checks, so refused tries show in the log too; the checks run
    // in order: key 0x2F, then taken, then answered_later.
    std::expected<void, platform::HotkeyFailure> register_hotkey(std::uint32_t mods, std::uint32_t key) override {
        std::lock_guard lock(mutex);
        log.push_back(fmt::format("register {} {:#x}", mods, key));
        if (key == 0x2F) {
            return std::unexpected(
                platform::HotkeyFailure{platform::HotkeyFailure::Kind::not_understood, Error("no key")});
        }
        if (taken.count({mods, key})) {
            return std::unexpected(platform::HotkeyFailure{platform::HotkeyFailure::Kind::taken, Error("BadAccess")});
        }
        if (answered_later.count({mods, key})) {
            return std::unexpected(
                platform::HotkeyFailure{platform::HotkeyFailure::Kind::pending, Error("not answered yet")});
        }
        registered = true;
        return {};
    }
    Result<void> unregister_hotkey() override {
        std::lock_guard lock(mutex);
        log.push_back("unregister");
        registered = false;
        return {};
    }
    // exchange hands each press to the caller once, however many pump calls follow.
    std::uint32_t pump() override { return presses.exchange(0); }
    std::optional<std::expected<void, platform::HotkeyFailure>> settled() override {
        std::lock_guard lock(mutex);
        // An answer set by answer_with is returned once; later calls report nothing until the next
        // one.
        return std::exchange(answer, std::nullopt);
    }
    void answer_with(std::expected<void, platform::HotkeyFailure> outcome) {
        std::lock_guard lock(mutex);
        answer = std::move(outcome);
    }

    // Guards log, the sets, answer and registered, which the recorder thread and the test both
    // touch; presses is atomic instead.
    std::mutex mutex;
    std::vector<std::string> log;
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
    // Combinations whose outcome comes later, when the test gives `answer`.
    std::set<std::pair<std::uint32_t, std::uint32_t>> answered_later;
    std::optional<std::expected<void, platform::HotkeyFailure>> answer;
    bool registered = false;
    std::atomic<std::uint32_t> presses{0};
};

class RecorderThreadTest : public ::testing::Test {
protected:
    // The 65 by 33 screen is odd both ways for the crop check, and open_encoder records the
    // settings it was given so the test can read the size.
    CaptureDevices devices() {
        CaptureDevices d;
        d.screen = std::make_shared<platform::SyntheticScreenSource>(65, 33);
        d.audio = std::make_shared<platform::SyntheticAudioSource>();
        d.processes = processes;
        d.open_encoder = [this](const EncoderSettings& s) -> Result<std::unique_ptr<Encoder>> {
            settings_seen = s;
            return std::unique_ptr<Encoder>(new CountingEncoder());
        };
        return d;
    }
    // An empty process table: no configured application runs, so only the Desktop and Mic tracks
    // start.
    struct NoProcesses : platform::ProcessTable {
        Result<std::vector<platform::ProcessEntry>> snapshot() override {
            return std::vector<platform::ProcessEntry>{};
        }
    };
    // Opens a service that hands every call to `hotkeys`, which the test keeps.
    static std::function<Result<std::unique_ptr<platform::HotkeyService>>()> borrow(
        std::shared_ptr<FakeHotkeys> hotkeys) {
        return [hotkeys]() -> Result<std::unique_ptr<platform::HotkeyService>> {
            // Each opened service is a fresh wrapper over the same FakeHotkeys, so the recorder
            // owns its service while the test still reads the log and queues presses.
            struct Borrowed : platform::HotkeyService {
                std::shared_ptr<FakeHotkeys> f;
                std::expected<void, platform::HotkeyFailure> register_hotkey(std::uint32_t m,
                                                                             std::uint32_t k) override {
                    return f->register_hotkey(m, k);
                }
                Result<void> unregister_hotkey() override { return f->unregister_hotkey(); }
                std::uint32_t pump() override { return f->pump(); }
                std::optional<std::expected<void, platform::HotkeyFailure>> settled() override { return f->settled(); }
            };
            auto b = std::make_unique<Borrowed>();
            b->f = hotkeys;
            return std::unique_ptr<platform::HotkeyService>(std::move(b));
        };
    }
    std::shared_ptr<platform::ProcessTable> processes = std::make_shared<NoProcesses>();
    EncoderSettings settings_seen;
};

TEST_F(RecorderThreadTest, RepliesThenRegistersFollowsChangesAndTurnsPressesIntoRequests) {
    Config config;
    config.fps = 30;
    config.audio_apps = {{"Spotify", "Spotify.exe", ""}};
    auto status = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{"F9", "registering", false});
    auto [startup_tx, startup_rx] = make_channel<StartupReply>();
    auto [change_tx, change_rx] = make_channel<std::string>();
    auto [save_tx, save_rx] = make_channel<SaveRequest>();
    auto hotkeys = std::make_shared<FakeHotkeys>();
    // Modifier bits 0x2 | 0x4 = 6, the mods logged below for Ctrl+Shift+S, so that combination is
    // refused as taken.
    hotkeys->taken.insert({0x2 | 0x4, 'S'});
    std::atomic<bool> running{true};
    RecorderThreadArgs args{config,    std::move(startup_tx), std::move(change_rx), std::move(save_tx), "F9", status,
                            devices(), borrow(hotkeys)};
    // capture_thread_main runs until the predicate turns false.
    std::thread capture([&] { capture_thread_main(std::move(args), [&] { return running.load(); }); });

    // The startup reply comes first: a Recorder on success, or a string holding the error.
    auto reply = startup_rx.recv();
    ASSERT_TRUE(reply);
    ASSERT_TRUE(std::holds_alternative<Recorder>(*reply)) << std::get<std::string>(*reply);
    const Recorder& recorder = std::get<Recorder>(*reply);
    // Odd monitor sizes are cropped to even; Spotify does not run.
    EXPECT_EQ(settings_seen.width, 64u);
    EXPECT_EQ(settings_seen.height, 32u);
    ASSERT_EQ(recorder.tracks.size(), 2u);
    EXPECT_EQ(recorder.tracks[0].name, "Desktop");
    EXPECT_EQ(recorder.tracks[1].name, "Mic");
    EXPECT_EQ(recorder.encoder, "fake");
    EXPECT_EQ(recorder.fps, 30u);
    ASSERT_TRUE(eventually([&] { return status->read().ok; }));
    EXPECT_EQ(status->read().error, "");

    // Two changes at once: both applied in order; the second one is taken.
    change_tx.send("ctrl+alt+p");
    change_tx.send("Ctrl+Shift+S");
    ASSERT_TRUE(eventually([&] { return status->read().hotkey == "Ctrl+Shift+S"; }));
    HotkeyStatus s = status->read();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "Ctrl+Shift+S is already taken by another app. Pick a different shortcut.");
    {
        std::lock_guard lock(hotkeys->mutex);
        // F9 from the arguments is registered at start, then released for ctrl+alt+p (the
        // lowercase p logs as 0x50), which is released in turn before Ctrl+Shift+S is tried.
        EXPECT_EQ(hotkeys->log, (std::vector<std::string>{"register 0 0x78", "unregister", "register 3 0x50",
                                                          "unregister", "register 6 0x53"}));
    }
    // Not registered: nothing to release before the next try.
    change_tx.send("ctrl+bogus");
    ASSERT_TRUE(eventually([&] { return status->read().hotkey == "ctrl+bogus"; }));
    EXPECT_EQ(status->read().error, "ctrl+bogus is not a shortcut Dulo understands");
    change_tx.send("F10");
    ASSERT_TRUE(eventually([&] { return status->read().ok; }));

    // The three presses can come back from a single pump as 3; each still becomes its own save
    // request.
    hotkeys->presses += 3;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(save_rx.recv_for(2000ms));
    // No fourth request follows.
    EXPECT_FALSE(save_rx.recv_for(100ms));
    // Clearing running ends the thread's loop, so join returns.
    running = false;
    capture.join();
}

TEST_F(RecorderThreadTest, AHotkeyTheDesktopAnswersLaterReadsRegisteringUntilItsAnswerAndPressesGoOnMeanwhile) {
    using platform::HotkeyFailure;
    auto status = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{"F9", "registering", false});
    auto [startup_tx, startup_rx] = make_channel<StartupReply>();
    auto [change_tx, change_rx] = make_channel<std::string>();
    auto [save_tx, save_rx] = make_channel<SaveRequest>();
    auto hotkeys = std::make_shared<FakeHotkeys>();
    // Both grabs answer pending, and their outcome waits until the test calls answer_with.
    hotkeys->answered_later = {{0, 0x78}, {0, 0x79}};  // F9, F10
    std::atomic<bool> running{true};
    RecorderThreadArgs args{Config{},  std::move(startup_tx), std::move(change_rx), std::move(save_tx), "F9", status,
                            devices(), borrow(hotkeys)};
    std::thread capture([&] { capture_thread_main(std::move(args), [&] { return running.load(); }); });
    auto reply = startup_rx.recv();
    ASSERT_TRUE(reply && std::holds_alternative<Recorder>(*reply));

    // While the desktop has not answered, presses that reach the service
    // still become saves, and the status says it is registering.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(hotkeys->mutex);
        return !hotkeys->log.empty();
    }));
    // The first register call is in the log, so the service is open before this press is queued.
    hotkeys->presses += 1;
    EXPECT_TRUE(save_rx.recv_for(2000ms));
    EXPECT_EQ(status->read().error, "registering");
    EXPECT_FALSE(status->read().ok);
    // Success arrives through settled, and the status turns ok without another register call.
    hotkeys->answer_with({});
    ASSERT_TRUE(eventually([&] { return status->read().ok; }));
    EXPECT_EQ(status->read().hotkey, "F9");

    // A change is asked for while registered; the desktop declines it.
    change_tx.send("F10");
    // F9 is released and F10 asked for; the status reads "registering" until the answer comes.
    ASSERT_TRUE(eventually([&] { return status->read().hotkey == "F10"; }));
    EXPECT_EQ(status->read().error, "registering");
    hotkeys->answer_with(std::unexpected(HotkeyFailure{HotkeyFailure::Kind::refused, Error("declined")}));
    ASSERT_TRUE(eventually([&] { return status->read().error != "registering"; }));
    EXPECT_FALSE(status->read().ok);
    EXPECT_EQ(status->read().error, "F10 could not be registered: the display refused it.");
    // Declined: nothing to release before the next try.
    change_tx.send("F11");
    // F11 (0x7a) is not in answered_later, so it registers at once.
    ASSERT_TRUE(eventually([&] { return status->read().ok; }));
    {
        std::lock_guard lock(hotkeys->mutex);
        EXPECT_EQ(hotkeys->log,
                  (std::vector<std::string>{"register 0 0x78", "unregister", "register 0 0x79", "register 0 0x7a"}));
    }
    running = false;
    capture.join();
}

// A display that refuses every grab in one way.
class RefusingHotkeys : public platform::HotkeyService {
public:
    explicit RefusingHotkeys(platform::HotkeyFailure::Kind kind) : kind_(kind) {}
    std::expected<void, platform::HotkeyFailure> register_hotkey(std::uint32_t, std::uint32_t) override {
        return std::unexpected(platform::HotkeyFailure{kind_, Error("refused")});
    }
    // Fails because no grab here ever succeeds; settled is left to the base class.
    Result<void> unregister_hotkey() override { return fail("no hotkey is registered"); }
    std::uint32_t pump() override { return 0; }

private:
    platform::HotkeyFailure::Kind kind_;
};

TEST(HotkeyRegistration, TheStatusSaysWhyTheShortcutIsMissing) {
    using Kind = platform::HotkeyFailure::Kind;
    RefusingHotkeys taken(Kind::taken);
    RefusingHotkeys refused(Kind::refused);
    RefusingHotkeys not_understood(Kind::not_understood);
    const struct {
        const char* what;
        platform::HotkeyService* hotkeys;
        const char* error;
    } cases[] = {
        {"another app holds it", &taken, "F9 is already taken by another app. Pick a different shortcut."},
        {"the display refused it otherwise", &refused, "F9 could not be registered: the display refused it."},
        {"no key for it", &not_understood, "F9 is not a shortcut Dulo understands"},
        {"no key grabs on this display", nullptr,
         "F9 cannot work here: this desktop lets no app grab global shortcuts."},
    };
    for (const auto& c : cases) {
        SharedHotkeyStatus status(HotkeyStatus{"F9", "registering", false});
        // A null service is a display with no key grabs at all; every case returns a failure and
        // leaves ok false.
        EXPECT_FALSE(register_hotkey(c.hotkeys, "F9", status)) << c.what;
        EXPECT_FALSE(status.read().ok) << c.what;
        EXPECT_EQ(status.read().error, c.error) << c.what;
    }
}

// The encoder cannot open, so the start fails before any hotkey work.
TEST_F(RecorderThreadTest, AFailedStartRepliesWithTheErrorChain) {
    auto [startup_tx, startup_rx] = make_channel<StartupReply>();
    auto [change_tx, change_rx] = make_channel<std::string>();
    auto [save_tx, save_rx] = make_channel<SaveRequest>();
    CaptureDevices d = devices();
    d.open_encoder = [](const EncoderSettings&) -> Result<std::unique_ptr<Encoder>> {
        return fail(Error("ffmpeg reported no encoders — is ffmpeg on PATH?").context("no usable H.264 encoder"));
    };
    auto status = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{"F9", "registering", false});
    // Called on the test thread with an empty hotkey opener and no running predicate; it returns
    // by itself once the reply is sent.
    capture_thread_main(
        {Config{}, std::move(startup_tx), std::move(change_rx), std::move(save_tx), "F9", status, d, {}});
    auto reply = startup_rx.recv();
    // The reply carries the error chain joined by ": ".
    ASSERT_TRUE(reply && std::holds_alternative<std::string>(*reply));
    EXPECT_EQ(std::get<std::string>(*reply),
              "no usable H.264 encoder: ffmpeg reported no encoders — is ffmpeg on PATH?");
    // The status is left as it was given.
    EXPECT_EQ(status->read().error, "registering");
}

TEST(DurationLabel, RoundsAsTheNoticesShowIt) {
    // Under 60 s the label is whole seconds, at least 1s; the ties shown go 42.5 to 42s and 43.5
    // to 44s. From 60 s it is minutes: 89 gives 1m, 90 (1.5 min) gives 2m, 150 (2.5 min) gives 3m.
    const std::pair<double, const char*> cases[] = {{0.0, "1s"},   {0.2, "1s"},  {42.5, "42s"}, {43.5, "44s"},
                                                    {59.6, "60s"}, {60.0, "1m"}, {89.0, "1m"},  {90.0, "2m"},
                                                    {119.0, "2m"}, {150.0, "3m"}};
    for (const auto& [secs, label] : cases) EXPECT_EQ(duration_label(secs), label) << secs;
}

TEST(SaveWorker, ShowsNoticesAndEmitsTheOutcomeOfEverySave) {
    auto app = std::make_shared<RecordedApp>();
    auto [tx, rx] = make_channel<SaveRequest>();
    Recorder recorder;
    // Nothing is pushed into this buffer; the notices below read "last 1s", which DurationLabel
    // gives for 0 seconds.
    recorder.buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(10, 30));
    auto services = std::make_shared<RecordingServices>();
    services->current_game = [] { return CurrentGameInfo{"Hades", "icon.png"}; };
    int n = 0;
    // The second save fails; the first and third give the same clip.
    SaveClip save = [&](const Recorder&) -> Result<SavedClip> {
        if (++n == 2) return fail("nothing buffered yet");
        return SavedClip{"/clips/Game 2025-03-07 21-05-09.mp4", "Hades - Window", "Hades"};
    };
    // The metadata and thumbnail are written once the user was told.
    std::vector<std::pair<size_t, size_t>> notices_and_events_when_indexed;
    // Records how many notices and events were out when indexing ran.
    IndexClip index = [&](const SavedClip& clip) {
        EXPECT_EQ(clip.label, "Hades");
        notices_and_events_when_indexed.emplace_back(app->overlays().size(), app->events().size());
    };
    // Three requests wait in the channel before the worker starts, so it takes them back to back.
    tx.send({});
    tx.send({});
    tx.send({});
    std::thread worker(
        [&, rx = std::move(rx)]() mutable { save_worker_main(std::move(rx), app, recorder, services, save, index); });
    // Dropping the last sender closes the channel; the worker drains the three requests and
    // returns.
    tx = Sender<SaveRequest>();  // the worker ends when the channel closes
    worker.join();

    const auto notices = app->overlays();
    // Two notices per save: "saving" first, then "saved" or "error".
    ASSERT_EQ(notices.size(), 6u);
    EXPECT_EQ(notices[0],
              (OverlayPayload{"saving", "Clipping the last 1s", "Saving\u2026", "", "Hades", "icon.png", 20000}));
    EXPECT_EQ(notices[1], (OverlayPayload{"saved", "Clipped the last 1s", "Game 2025-03-07 21-05-09.mp4", "", "Hades",
                                          "icon.png", 2600}));
    EXPECT_EQ(notices[3],
              (OverlayPayload{"error", "Clip failed", "Open Brivet for the reason", "", "Hades", "icon.png", 4000}));
    const auto events = app->events();
    // A success emits clip-saved then clip-indexed, a failure only clip-error: 2 + 1 + 2 = 5.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].event, "clip-saved");
    EXPECT_EQ(events[0].payload, "\"/clips/Game 2025-03-07 21-05-09.mp4\"");
    // The pages hear again once the side files are written, to fill the card in.
    EXPECT_EQ(events[1].event, "clip-indexed");
    EXPECT_EQ(events[1].payload, "\"/clips/Game 2025-03-07 21-05-09.mp4\"");
    EXPECT_EQ(events[2].event, "clip-error");
    EXPECT_EQ(events[2].payload, "\"nothing buffered yet\"");
    EXPECT_EQ(events[3].event, "clip-saved");
    EXPECT_EQ(events[4].event, "clip-indexed");
    // At the first index the saving and saved notices and clip-saved were out but not
    // clip-indexed; at the third, all six notices and four events.
    EXPECT_EQ(notices_and_events_when_indexed, (std::vector<std::pair<size_t, size_t>>{{2, 1}, {6, 4}}));
}

// Fields left unset keep their defaults: an empty game, false flags and a null
// storage_limit_bytes.
TEST(StatusJson, HasTheFifteenKeysInOrder) {
    Status s;
    s.buffered_secs = 12.5;
    s.buffered_mb = 3.25;
    s.tracks = {"Desktop", "Mic"};
    s.hotkey = "F9";
    s.hotkey_error = "registering";
    s.clip_dir = "/home/u/Videos/Brivet";
    s.storage_bytes = 42;
    s.encoder = "ffmpeg (CPU)";
    s.trash_count = 2;
    EXPECT_EQ(status_to_json(s),
              "{\"buffered_secs\":12.5,\"buffered_mb\":3.25,\"tracks\":[\"Desktop\",\"Mic\"],\"hotkey\":\"F9\","
              "\"hotkey_ok\":false,\"hotkey_error\":\"registering\",\"clip_dir\":\"/home/u/Videos/Brivet\","
              "\"game\":\"\",\"cloud_enabled\":false,\"storage_bytes\":42,\"storage_limit_bytes\":null,"
              "\"paused\":false,\"encoder\":\"ffmpeg (CPU)\",\"trash_count\":2,\"recording_stopped\":false}");
    // A set limit is printed as a number in place of null.
    s.storage_limit_bytes = 500000000;
    EXPECT_NE(status_to_json(s).find("\"storage_limit_bytes\":500000000,"), std::string::npos);
    s.recording_stopped = true;
    EXPECT_NE(status_to_json(s).find(",\"recording_stopped\":true}"), std::string::npos);
}

TEST(StorageStats, CachedForFifteenSecondsUnlessInvalidated) {
    // now is a fake clock that the cache reads through the second lambda.
    auto now = std::chrono::steady_clock::time_point{} + 100s;
    int computed = 0;
    // Each computation returns its own count as bytes, so a cache hit shows the number of an
    // earlier computation.
    StorageStatsCache cache(
        [&](const std::filesystem::path&, const std::filesystem::path&) {
            ++computed;
            return StorageStats{std::nullopt, static_cast<std::uint64_t>(computed), 0};
        },
        [&] { return now; });
    EXPECT_EQ(cache.get("/c", "/s").bytes, 1u);
    // 14.9 s after the first computation the value is still cached; the next step reaches 15 s and
    // recomputes.
    now += 14900ms;
    EXPECT_EQ(cache.get("/c", "/s").bytes, 1u);
    now += 100ms;  // 15 whole seconds
    EXPECT_EQ(cache.get("/c", "/s").bytes, 2u);
    // invalidate forces a recomputation although no time has passed.
    cache.invalidate();
    EXPECT_EQ(cache.get("/c", "/s").bytes, 3u);
}

}  // namespace
}  // namespace brivet
