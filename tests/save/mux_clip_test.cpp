/*
 * Runs mux_clip end to end with real H.264 from the ffmpeg fixture and generated tones, and reads
 * the finished mp4 back with ffprobe. The fixture points XDG_RUNTIME_DIR at a scratch folder, so
 * the job's temporary folder brivet/dulo-<pid> lands there and the tests can check it is removed
 * after a save and kept after ffmpeg fails. The other tests cover packets without parameter sets,
 * a disk that fills up and an empty buffer.
 */
#include "save/mux_clip.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "buffer/stream_headers.hpp"
#include "save/h264_fixture.hpp"
#include "support/small_file_system.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// Moves each packet into a shared const packet, the form a MuxJob holds.
std::vector<PacketRef> refs(std::vector<Packet> packets) {
    std::vector<PacketRef> out;
    for (auto& p : packets) out.push_back(std::make_shared<const Packet>(std::move(p)));
    return out;
}

// Stereo at 48 kHz with each value written to both channels; the frame count is truncated, so
// 20/30 s gives 32,000 frames.
AudioTrack tone(const std::string& name, double seconds, float freq) {
    AudioTrack t;
    t.name = name;
    const size_t frames = static_cast<size_t>(seconds * 48000);
    for (size_t i = 0; i < frames; ++i) {
        const float v = 0.3f * std::sin(2.0f * 3.14159265f * freq * static_cast<float>(i) / 48000.0f);
        t.samples.push_back(v);
        t.samples.push_back(v);
    }
    return t;
}

class MuxClip : public ::testing::Test {
protected:
    ScratchDir runtime;
    ScratchDir clips;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    // The temporary folder that the tests below expect mux_clip to use under the runtime folder.
    fs::path temp_dir() const { return runtime.path() / "brivet" / fmt::format("dulo-{}", ::getpid()); }
};

// 60 pictures at 30 fps last 2 s, the length of both tones; the clip holds video, then Mix,
// Desktop and Mic, with only Mix default.
TEST_F(MuxClip, MixFirstThenTracksNamedByHandler) {
    MuxJob job{refs(testing::h264_packets(60)),
               {tone("Desktop", 2.0, 440), tone("Mic", 2.0, 660)},
               clips / "clip one.mp4",
               std::nullopt,
               30};
    auto r = mux_clip(std::move(job));
    ASSERT_TRUE(r) << r.error().chained();
    EXPECT_EQ(*r, clips / "clip one.mp4");
    const auto streams = testing::ffprobe_streams(*r);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    const char* names[] = {"Mix", "Desktop", "Mic"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(streams[i + 1]["codec_name"], "aac");
        EXPECT_EQ(streams[i + 1]["tags"]["handler_name"], names[i]);
        EXPECT_EQ(streams[i + 1]["disposition"]["default"], i == 0 ? 1 : 0);
    }
    const double video = std::stod(streams[0]["duration"].get<std::string>());
    EXPECT_NEAR(video, 2.0, 0.1);
    EXPECT_FALSE(fs::exists(temp_dir()));  // removed after success
}

// Keeps every NAL unit except types 7 and 8, the H.264 sequence and picture parameter sets; each
// unit runs to the next unit's offset, or to the end of the data for the last.
Bytes without_parameter_sets(const Bytes& data) {
    const auto units = scan_nal_units(data);
    Bytes out;
    for (size_t i = 0; i < units.size(); ++i) {
        const size_t end = i + 1 < units.size() ? units[i + 1].offset : data.size();
        if (units[i].type == 7 || units[i].type == 8) continue;
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(units[i].offset),
                   data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// With the parameter sets stripped from every packet, the save fails until headers taken from the
// original first packet are passed in; one sound track then gives two streams, that track being
// default.
TEST_F(MuxClip, StoredHeadersGoInFrontWhenPacketsLackThem) {
    auto packets = testing::h264_packets(20);
    const auto headers = extract_stream_headers(packets[0].data);
    ASSERT_TRUE(headers);
    for (auto& p : packets) p.data = without_parameter_sets(p.data);
    ASSERT_FALSE(extract_stream_headers(packets[0].data));

    auto r1 = mux_clip(MuxJob{refs(packets), {}, clips / "none.mp4", std::nullopt, 30});
    ASSERT_FALSE(r1);
    EXPECT_EQ(r1.error().chained(), "clip is waiting for video headers - try again in a second");

    auto r2 = mux_clip(MuxJob{refs(packets), {tone("Desktop", 20.0 / 30.0, 440)}, clips / "with.mp4", headers, 30});
    ASSERT_TRUE(r2) << r2.error().chained();
    const auto streams = testing::ffprobe_streams(*r2);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[1]["tags"]["handler_name"], "Desktop");
    EXPECT_EQ(streams[1]["disposition"]["default"], 1);
}

// The target folder is a regular file, so ffmpeg exits 1 with "Not a directory". The temporary
// files stay: the empty Game track writes no track0.wav, and Desktop keeps index 1 as track1.wav.
TEST_F(MuxClip, FfmpegFailureKeepsTheTemporaryFiles) {
    testing::spit(clips / "not-a-folder", "x");
    MuxJob job{refs(testing::h264_packets(10)),
               {AudioTrack{"Game", {}, 48000, 2}, tone("Desktop", 1.0 / 3, 440)},
               clips / "not-a-folder" / "clip.mp4",
               std::nullopt,
               30};
    auto r = mux_clip(std::move(job));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().chained().starts_with("ffmpeg failed (exit code: 1): ")) << r.error().chained();
    EXPECT_NE(r.error().chained().find("Not a directory"), std::string::npos) << r.error().chained();
    EXPECT_TRUE(fs::exists(temp_dir() / "video.ts"));
    EXPECT_FALSE(fs::exists(temp_dir() / "track0.wav"));  // the empty track is skipped
    EXPECT_TRUE(fs::exists(temp_dir() / "track1.wav"));   // and the next keeps its index
}

// A disk that fills up while ffmpeg writes: the clip does not count as saved
// (ffmpeg 5.1 may exit 0 when only the index did not fit) and the error
// names the cause.
TEST_F(MuxClip, AFullDiskIsAFailure) {
    // A first save to a roomy folder gives the clip's full size; file systems of 75% and 90% of it
    // must then make the save fail.
    const auto packets = testing::h264_packets(90);
    auto roomy = mux_clip(MuxJob{refs(packets), {}, clips / "roomy.mp4", std::nullopt, 30});
    ASSERT_TRUE(roomy) << roomy.error().chained();
    const auto size = fs::file_size(*roomy);

    // Room for most of the picture, but not for all of it with the index.
    for (const double room : {0.75, 0.9}) {
        testing::SmallFileSystem disk(clips / fmt::format("small-{}", room), static_cast<size_t>(size * room));
        // Skips where a small file system cannot be mounted, with the reason it gives.
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        auto full = mux_clip(MuxJob{refs(packets), {}, disk.path() / "clip.mp4.tmp", std::nullopt, 30});
        ASSERT_FALSE(full) << "saved " << full->string() << " with room for " << room;
        // Matching from "o space" accepts both "No space" and "no space" in the error.
        EXPECT_TRUE(full.error().chained().ends_with("o space left on device")) << full.error().chained();
    }
}

// An empty buffer is refused before anything is written.
TEST_F(MuxClip, NothingBuffered) {
    auto r = mux_clip(MuxJob{{}, {}, clips / "x.mp4", std::nullopt, 30});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "nothing buffered yet — capture may have just started");
}

}  // namespace
}  // namespace brivet
