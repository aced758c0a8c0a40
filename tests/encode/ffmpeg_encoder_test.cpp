#include "encode/fallback/ffmpeg_encoder.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "buffer/stream_headers.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "encode/fallback/encoder_trials.hpp"
#include "encode/fallback/nal_units.hpp"
#include "encode/open_encoder.hpp"
#include "support/result_matchers.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::FailedWith;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::Succeeded;

VideoFrame pattern(uint32_t w, uint32_t h, int n) {
    VideoFrame f = VideoFrame::black(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) f.y()[y * w + x] = static_cast<uint8_t>(16 + (x + y + n * 4) % 200);
    for (uint32_t y = 0; y < f.chroma_height(); ++y)
        for (uint32_t x = 0; x < f.chroma_width(); ++x) {
            f.u()[y * f.chroma_width() + x] = static_cast<uint8_t>(64 + (x * 2 + n) % 128);
            f.v()[y * f.chroma_width() + x] = static_cast<uint8_t>(64 + (y * 3 + n) % 128);
        }
    return f;
}

// A fake ffmpeg in `dir` that lists libx264, passes the trial (reads the
// frames) and runs `on_encode` when started to encode.
void install_fake_ffmpeg(const ScratchDir& dir, const std::string& on_encode) {
    const auto fake = dir / "ffmpeg";
    testing::spit(fake,
                  "#!/bin/sh\n"
                  "case \"$*\" in\n"
                  "  *-encoders*) echo ' V....D libx264  libx264 H.264' ;;\n"
                  "  *' null '*) cat >/dev/null ;;\n"
                  "  *) " +
                      on_encode +
                      " ;;\n"
                      "esac\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
}

TEST(FfmpegEncoder, EncodesFramesIntoWholePicturesWithTheirPts) {
    EncoderSettings s{320, 180, 30, 23, 1};
    auto enc = open_encoder(s, "/nonexistent/libnvidia-encode.so.1");
    ASSERT_TRUE(enc) << enc.error().chained();
    // Listed hardware encoders that cannot open here fail their trial.
    EXPECT_EQ((*enc)->label().rfind("ffmpeg (", 0), 0u) << (*enc)->label();

    std::vector<Packet> packets;
    for (int i = 0; i < 90; ++i) {
        auto frame = pattern(s.width, s.height, i);
        auto p = (*enc)->encode_frame(frame, 1000 + i);
        ASSERT_TRUE(p) << p.error().chained();
        if (*p) packets.push_back(std::move(**p));
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(packets.size(), 30u);
    EXPECT_TRUE(packets[0].keyframe);
    EXPECT_EQ(packets[0].pts, 1000);  // the first unit pairs with the first frame
    EXPECT_TRUE(extract_stream_headers(packets[0].data));
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].pts, 1000 + static_cast<int64_t>(i));
        // One picture per unit: exactly one slice that starts a picture.
        int picture_starts = 0;
        for (const auto& u : scan_nal_units(packets[i].data)) {
            if (u.type == 1 || u.type == 5) {
                size_t hdr = packets[i].data[u.offset + 2] == 1 ? u.offset + 3 : u.offset + 4;
                if (packets[i].data[hdr + 1] & 0x80) ++picture_starts;
            }
        }
        EXPECT_EQ(picture_starts, 1) << i;
    }
    // A picture of another size is refused, not read out of bounds.
    auto wrong = (*enc)->encode_frame(VideoFrame::black(160, 90), 5000);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().chained(), "picture of 160x90 does not match the encoder's 320x180");
    // keyframe_interval 1 s at 30 fps: a key frame every 30 pictures.
    EXPECT_TRUE(packets[30].keyframe);
    EXPECT_FALSE(packets[1].keyframe);
}

TEST(FfmpegEncoder, TrialRejectsAnEncoderFfmpegCannotOpen) {
    EncoderCandidate bogus{"no_such_h264_encoder", "Nobody"};
    // Limits no start of ffmpeg reaches, busy machine or not: this is about failing.
    const TrialLimits patient{std::chrono::minutes(2), std::chrono::minutes(2)};
    auto r = trial_encode(bogus, EncoderSettings{64, 64, 30, 23, 2}, patient);
    EXPECT_THAT(r, FailedWith("trial encode failed"));
    EXPECT_THAT(trial_encode(encoder_candidates()[3], EncoderSettings{64, 64, 30, 23, 2}), Succeeded());
}

TEST(FfmpegEncoder, ExitedEncoderReportsTheError) {
    // A fake ffmpeg that lists libx264, passes the trial (reads the frames)
    // and exits at once when started to encode.
    ScratchDir dir;
    install_fake_ffmpeg(dir, "exit 0");
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    EncoderSettings s{66, 34, 30, 23, 2};  // a size of its own (trials are kept per size)
    auto enc = open_ffmpeg_encoder(s);
    ASSERT_TRUE(enc) << enc.error().chained();
    EXPECT_EQ((*enc)->label(), "ffmpeg (CPU)");
    EXPECT_TRUE((*enc)->runs_on_cpu());
    const auto frame = VideoFrame::black(s.width, s.height);
    std::optional<Error> err;
    for (int i = 0; i < 200 && !err; ++i) {
        auto r = (*enc)->encode_frame(frame, i);
        if (!r) err = r.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(err);
    const auto& msg = err->outermost();
    EXPECT_TRUE(msg == "ffmpeg stopped accepting frames" || msg == "the encoder process exited") << msg;
}

TEST(FfmpegEncoder, ChildGetsPackedI420AndAHeapThatKeepsPictureBuffers) {
    // A fake ffmpeg that passes the trial and, when started to encode, notes
    // its allocator setting and how many bytes of pictures it was given.
    ScratchDir dir;
    const auto seen = dir / "seen";
    install_fake_ffmpeg(dir, "echo \"$MALLOC_MMAP_THRESHOLD_ $MALLOC_TRIM_THRESHOLD_ $(wc -c)\" > '" + seen.string() +
                                 ".tmp' && mv '" + seen.string() + ".tmp' '" + seen.string() + "'");
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    EncoderSettings s{70, 30, 30, 23, 2};  // a size of its own (trials are kept per size)
    {
        auto enc = open_ffmpeg_encoder(s);
        ASSERT_TRUE(enc) << enc.error().chained();
        for (int i = 0; i < 3; ++i) {
            auto r = (*enc)->encode_frame(VideoFrame::black(s.width, s.height), i);
            ASSERT_TRUE(r) << r.error().chained();
        }
    }  // closes the input and waits for the fake to exit
    const std::string line = testing::slurp(seen);
    EXPECT_EQ(line, "67108864 67108864 " + std::to_string(3 * (70 * 30 + 2 * 35 * 15)) + "\n");
}

}  // namespace
}  // namespace brivet
