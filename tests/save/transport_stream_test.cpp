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

// "pts" of every video packet, as ffprobe reads them.
std::vector<double> video_packet_times(const fs::path& file) {
    Command c{"ffprobe",
              {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "json",
               file.string()},
              {},
              {}};
    auto r = run_process(c);
    if (!r || !r->status.success()) throw std::runtime_error("ffprobe failed: " + (r ? r->err : std::string()));
    std::vector<double> out;
    const auto probe = nlohmann::json::parse(r->out);
    for (const auto& p : probe["packets"]) out.push_back(std::stod(p["pts_time"].get<std::string>()));
    return out;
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
    ASSERT_EQ(read.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(read[i], times[i] / 90'000.0, 1e-6) << "picture " << i;

    // And the pictures decode: the whole stream, frame by frame.
    auto decoded = run_process(Command{"ffmpeg",
                                       {"-v", "error", "-i", (dir / "v.ts").string(), "-f", "framecrc", "-"},
                                       {},
                                       {}});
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
    const double effective = static_cast<double>(packets.size()) / 2.5;
    auto clip = mux_clip(MuxJob{packets, {tone}, clips / "gap.mp4", std::nullopt, effective, start, 30});
    ASSERT_TRUE(clip) << clip.error().chained();

    const auto read = video_packet_times(*clip);
    ASSERT_EQ(read.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        const double captured = static_cast<double>(packets[i]->pts - start) / 1e7;
        EXPECT_NEAR(read[i], captured, 0.002) << "picture " << i;
    }
}

}  // namespace
}  // namespace brivet
