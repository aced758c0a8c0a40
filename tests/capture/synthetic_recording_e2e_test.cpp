// The real capture pipeline, encoder and clip writer over the synthetic
// screen and tone (no display or sound server): what later saves keep when
// the screen capture ends for good, and when the encoder keeps only some of
// the frames. The clips are read back with ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "base/process.hpp"
#include "encode/open_encoder.hpp"
#include "pipeline/capture_pipeline.hpp"
#include "platform/fake/synthetic_audio.hpp"
#include "platform/fake/synthetic_screen.hpp"
#include "platform/media_clock.hpp"
#include "save/save_replay.hpp"
#include "support/eventually.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ScopedEnv;
using testing::ScratchDir;

constexpr int64_t kSec = 10'000'000;

std::string run_ok(std::vector<std::string> args) {
    Command c = command_for("ffmpeg");
    c.args = std::move(args);
    auto r = run_process(c);
    EXPECT_TRUE(r && r->status.success()) << c.describe() << "\n" << (r ? r->err : "");
    return r ? r->out : "";
}

// One digest per picture, in order.
std::vector<std::string> picture_digests(const fs::path& clip) {
    std::vector<std::string> out;
    std::istringstream lines(run_ok({"-v", "error", "-i", clip.string(), "-map", "0:v:0", "-f", "framemd5", "-"}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
}

// The level (RMS of the left channel) of every whole 100 ms of the clip's
// first sound stream.
std::vector<double> sound_levels(const fs::path& clip) {
    const std::string pcm =
        run_ok({"-v", "error", "-i", clip.string(), "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
    std::vector<float> samples(pcm.size() / sizeof(float));
    std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(float));
    constexpr size_t kBlock = 4800;
    std::vector<double> levels;
    for (size_t start = 0; (start + kBlock) * 2 <= samples.size(); start += kBlock) {
        double sum = 0;
        for (size_t i = start; i < start + kBlock; ++i) sum += double{samples[2 * i]} * samples[2 * i];
        levels.push_back(std::sqrt(sum / kBlock));
    }
    return levels;
}

// The tone plays at 0.25 (a level of 0.18) from the start of the recording.
::testing::AssertionResult tone_throughout(const std::vector<double>& levels) {
    if (levels.empty()) return ::testing::AssertionFailure() << "no sound";
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < 0.15)
            return ::testing::AssertionFailure() << "at " << i * 100 << " ms the level is " << levels[i];
    }
    return ::testing::AssertionSuccess();
}

// The real encoder, slowed down so that the pacer, which never catches up
// missed ticks, encodes only about 8 of the 30 pictures a second: as on a
// machine too busy for it. It is given a still picture, so that its groups
// of pictures are as long as the settings make them (pictures far apart
// look like scene changes, which start a group early).
class StarvedEncoder : public Encoder {
public:
    explicit StarvedEncoder(std::unique_ptr<Encoder> inner) : inner_(std::move(inner)) {}
    Result<std::optional<Packet>> encode_frame(const VideoFrame& frame, int64_t pts) override {
        std::this_thread::sleep_for(125ms);
        if (!still_) still_ = VideoFrame::black(frame.width, frame.height);
        return inner_->encode_frame(*still_, pts);
    }
    std::string label() const override { return inner_->label(); }
    bool runs_on_cpu() const override { return inner_->runs_on_cpu(); }

private:
    std::unique_ptr<Encoder> inner_;
    std::optional<VideoFrame> still_;
};

class SyntheticRecording : public ::testing::Test {
protected:
    // Records the synthetic screen at 30 fps with a 1 s buffer and a key
    // frame every second, and the tone as the Desktop track.
    void start(bool starved = false) {
        Config config;
        config.fps = 30;
        config.buffer_secs = 1;
        config.keyframe_interval_secs = 1;
        config.audio_apps = {};
        config.capture_desktop_audio = true;
        config.capture_microphone = false;
        config.clip_dir = clips.path();
        config.clip_name_template = "Clip";
        CaptureDevices devices{screen, std::make_shared<platform::SyntheticAudioSource>(), processes,
                               [starved](const EncoderSettings& s) -> Result<std::unique_ptr<Encoder>> {
                                   auto encoder = open_encoder(s);
                                   if (!encoder || !starved) return encoder;
                                   return std::unique_ptr<Encoder>(new StarvedEncoder(std::move(*encoder)));
                               }};
        auto p = start_pipeline(config, devices);
        ASSERT_TRUE(p) << p.error().chained();
        // The tracks have started: the tone plays from here on.
        started_at = platform::media_now();
        pipeline = std::move(*p);
        recorder = recorder_handle(*pipeline);
        ASSERT_EQ(recorder.tracks.size(), 1u);
    }

    // The oldest buffered picture is a second into the recording: the tone
    // had started by then.
    bool past_the_first_pictures() const { return recorder.buffer->snapshot().first_pts >= started_at + kSec; }

    fs::path save(const Recorder& from) {
        NoForegroundInfo none;
        auto clip =
            save_replay(from, none, [](const fs::path&, const auto&, const auto&) -> Result<void> { return {}; });
        EXPECT_TRUE(clip) << clip.error().chained();
        return clip ? *clip : fs::path();
    }

    struct NoProcesses : platform::ProcessTable {
        Result<std::vector<platform::ProcessEntry>> snapshot() override {
            return std::vector<platform::ProcessEntry>{};
        }
    };

    ScratchDir runtime;
    ScratchDir clips;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    ScopedEnv tz{"TZ", "UTC"};
    std::shared_ptr<platform::SyntheticScreenSource> screen =
        std::make_shared<platform::SyntheticScreenSource>(160, 96);
    std::shared_ptr<platform::ProcessTable> processes = std::make_shared<NoProcesses>();
    int64_t started_at = 0;
    std::unique_ptr<Pipeline> pipeline;
    Recorder recorder;
};

TEST_F(SyntheticRecording, AfterTheCaptureEndsEverySaveKeepsTheLastPicturesWithTheirSound) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(eventually([&] { return past_the_first_pictures(); }, 60s));

    screen->end_capture();
    ASSERT_TRUE(eventually([&] { return recorder.capture_end->ended(); }, 10s));
    const fs::path soon = save(recorder);
    // The tone goes on for several times the buffer's length: were it still
    // recorded, it would push the sound of the last pictures out of what is
    // kept. Saved as the program saves, and from the raw sound alone.
    std::this_thread::sleep_for(8s);
    const fs::path later = save(recorder);
    Recorder raw = recorder;
    raw.sound.reset();
    const fs::path later_raw = save(raw);
    ASSERT_FALSE(soon.empty() || later.empty() || later_raw.empty());

    const auto pictures = picture_digests(soon);
    EXPECT_GE(pictures.size(), 10u);
    const auto levels = sound_levels(soon);
    EXPECT_TRUE(tone_throughout(levels)) << soon;
    for (const auto& clip : {later, later_raw}) {
        EXPECT_EQ(picture_digests(clip), pictures) << clip;
        EXPECT_TRUE(tone_throughout(sound_levels(clip))) << clip;
        // The same span of sound: the sound copied as kept ends within half
        // an AAC packet of the window, the one encoded afresh exactly on it,
        // so the count of whole 100 ms blocks may differ by the one the end
        // falls in, never by more.
        const auto clip_levels = sound_levels(clip);
        EXPECT_LE(std::max(clip_levels.size(), levels.size()) - std::min(clip_levels.size(), levels.size()), 1u)
            << clip;
    }
}

TEST_F(SyntheticRecording, AStarvedEncodersClipHasSoundFromItsFirstPicture) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    // A group of 30 pictures now spans about 4 s: the buffer holds up to
    // that and its 1 s length, longer than the nominal rate's 3 s. Saved
    // when it holds most of that, from the raw sound alone.
    Recorder raw = recorder;
    raw.sound.reset();
    ASSERT_TRUE(
        eventually([&] { return past_the_first_pictures() && recorder.buffer->stats().seconds >= 4.4; }, 60s, 5ms));
    const fs::path clip = save(raw);
    ASSERT_FALSE(clip.empty());
    EXPECT_LE(picture_digests(clip).size(), 60u) << "the encoder kept more pictures than it was meant to";
    EXPECT_TRUE(tone_throughout(sound_levels(clip))) << clip;
}

}  // namespace
}  // namespace brivet
