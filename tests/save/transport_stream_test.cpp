// The transport stream as ffmpeg reads it, and a clip saved after a burst of
// dropped ticks: every picture keeps its capture time.
#include "save/transport_stream.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "save/buffered_file.hpp"
#include "save/h264_fixture.hpp"
#include "save/mux_clip.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

struct PictureTimes {
    std::vector<double> pts, dts;  // seconds
};

// The presentation and decoding time of every video packet, as ffprobe
// reads them.
PictureTimes video_packet_times(const fs::path& file) {
    Command c{"ffprobe",
              {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,dts_time", "-of", "json",
               file.string()},
              {},
              {}};
    auto r = run_process(c);
    if (!r || !r->status.success()) throw std::runtime_error("ffprobe failed: " + (r ? r->err : std::string()));
    PictureTimes out;
    const auto probe = nlohmann::json::parse(r->out);
    for (const auto& p : probe["packets"]) {
        out.pts.push_back(std::stod(p.value("pts_time", std::string("nan"))));
        out.dts.push_back(std::stod(p.value("dts_time", std::string("nan"))));
    }
    return out;
}

// ffmpeg's complaints while it decodes the whole file.
std::string decode_errors(const fs::path& file) {
    auto r = run_process(Command{"ffmpeg", {"-v", "warning", "-i", file.string(), "-f", "null", "-"}, {}, {}});
    if (!r) return "ffmpeg did not run";
    return r->status.success() ? r->err : "failed: " + r->err;
}

TEST(TransportStream, FfmpegReadsEveryPictureAtItsTime) {
    ScratchDir dir;
    const auto packets = testing::h264_packets(40);
    // Uneven times, with a long pause after picture 19.
    std::vector<int64_t> times;
    for (int i = 0; i < 40; ++i) times.push_back(i * 3000 + (i >= 20 ? 90'000 : 0) + (i % 3) * 7);
    {
        auto file = BufferedFile::create(dir / "v.ts");
        ASSERT_TRUE(file);
        TransportStreamWriter w([&](std::span<const uint8_t> b) { return file->write(b); });
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(w.write_picture(packets[i].data, times[i]));
        ASSERT_TRUE(w.finish());
        ASSERT_TRUE(file->finish());
    }
    EXPECT_EQ(fs::file_size(dir / "v.ts") % 188, 0u);
    const auto read = video_packet_times(dir / "v.ts");
    ASSERT_EQ(read.pts.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NEAR(read.pts[i], times[i] / 90'000.0, 1e-6) << "picture " << i;
        EXPECT_NEAR(read.dts[i], times[i] / 90'000.0, 1e-6) << "picture " << i;
    }
    // Each picture's first packet carries the program clock at its time.
    const std::string ts = testing::slurp(dir / "v.ts");
    std::vector<int64_t> clocks;
    for (size_t at = 0; at + 12 <= ts.size(); at += 188) {
        const auto* b = reinterpret_cast<const uint8_t*>(ts.data() + at);
        const bool video_start = (b[1] & 0x40) && ((b[1] & 0x1f) << 8 | b[2]) == 0x100;
        if (!video_start) continue;
        ASSERT_TRUE((b[3] & 0x20) && b[4] >= 7 && (b[5] & 0x10)) << "picture " << clocks.size() << " has no PCR";
        clocks.push_back(int64_t{b[6]} << 25 | int64_t{b[7]} << 17 | int64_t{b[8]} << 9 | int64_t{b[9]} << 1 |
                         b[10] >> 7);
    }
    EXPECT_EQ(clocks, times);

    // And the pictures decode: the whole stream, frame by frame.
    auto decoded =
        run_process(Command{"ffmpeg", {"-v", "error", "-i", (dir / "v.ts").string(), "-f", "framecrc", "-"}, {}, {}});
    ASSERT_TRUE(decoded && decoded->status.success()) << (decoded ? decoded->err : "");
    size_t frames = 0;
    for (size_t at = 0; (at = decoded->out.find("\n0,", at)) != std::string::npos; ++at) ++frames;
    EXPECT_EQ(frames, 40u);
}

TEST(TransportStream, ASavedClipKeepsTheGapOfDroppedTicks) {
    ScratchDir runtime;
    ScratchDir clips;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    const int64_t start = 7 * 10'000'000LL;
    // 60 pictures at 30 fps, but after the first second the encoder missed
    // half a second of ticks: the later pictures were captured 0.5 s later.
    std::vector<PacketRef> packets;
    int n = 0;
    for (auto& p : testing::h264_packets(60, 30, start)) {
        if (n++ >= 30) p.pts += 5'000'000;
        packets.push_back(std::make_shared<const Packet>(std::move(p)));
    }
    AudioTrack tone{"Desktop", std::vector<float>(size_t{48000} * 5 / 2 * 2, 0.1f), 48000, 2};
    auto clip = mux_clip(MuxJob{packets, {tone}, clips / "gap.mp4", std::nullopt, 30});
    ASSERT_TRUE(clip) << clip.error().chained();

    const auto read = video_packet_times(*clip);
    ASSERT_EQ(read.pts.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        const double captured = static_cast<double>(packets[i]->pts - start) / 1e7;
        EXPECT_NEAR(read.pts[i], captured, 0.002) << "picture " << i;
    }
}

// A loaded machine: the encoder keeps a third to two thirds of 60 fps at
// uneven times, some captures land within a millisecond of the one before,
// and a paused stretch repeats one picture. The clip's decoding times rise
// from picture to picture and the picture ends where its last frame does.
TEST(TransportStream, ASavedClipsDecodingTimesRiseUnderAnUnevenEncoder) {
    ScratchDir runtime;
    ScratchDir clips;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    const int64_t start = 11 * 10'000'000LL;
    const int64_t frame = 10'000'000 / 60;
    std::vector<PacketRef> packets;
    int64_t t = start;
    int n = 0;
    for (auto& p : testing::h264_packets(180, 60, start)) {
        p.pts = t;
        packets.push_back(std::make_shared<const Packet>(std::move(p)));
        // Gaps of 1.5 to 3 frames, a capture 0.5 ms after the one before
        // every seventh picture, and 20 repeats of one time stamp.
        const int k = n++;
        if (k >= 100 && k < 120) continue;
        t += k % 7 == 0 ? 5'000 : frame * (3 + k % 4) / 2;
    }
    AudioTrack tone{"Desktop", std::vector<float>(size_t{48000} * 2 * 10, 0.1f), 48000, 2};
    auto clip = mux_clip(MuxJob{packets, {tone}, clips / "uneven.mp4", std::nullopt, 60});
    ASSERT_TRUE(clip) << clip.error().chained();

    const auto read = video_packet_times(*clip);
    ASSERT_EQ(read.dts.size(), packets.size());
    for (size_t i = 1; i < read.dts.size(); ++i) {
        EXPECT_GT(read.dts[i], read.dts[i - 1]) << "picture " << i;
        EXPECT_GT(read.pts[i], read.pts[i - 1]) << "picture " << i;
    }
    EXPECT_EQ(decode_errors(*clip), "");
}

TEST(MpegCrc32, MatchesTheCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(mpeg_crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x0376e6e7u);
}

}  // namespace
}  // namespace brivet
