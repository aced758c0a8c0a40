/*
 * Checks write_wav and wav_header: the exact 44-byte header and float samples for a short stereo
 * track, replacing a symlink instead of writing through it, and the longest track whose sizes fit
 * the 32-bit fields.
 */
#include "save/wav_file.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_env.hpp"

namespace brivet {
namespace {

// Reads four bytes little-endian: the loop shifts in the byte at off+3 first, so the bytes 10 00
// 00 00 give 16.
uint32_t u32_at(const std::string& s, size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[off + i]);
    return v;
}
uint16_t u16_at(const std::string& s, size_t off) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[off]) | (static_cast<uint8_t>(s[off + 1]) << 8));
}

TEST(WavFile, HeaderAndSamples) {
    testing::ScratchDir dir;
    AudioTrack t{"Desktop", {0.5f, -0.5f, 1.0f, 0.0f}, 48000, 2};
    const auto path = dir / "track0.wav";
    // The stale contents are longer than the new file, so the exact size check below proves the
    // file was truncated.
    testing::spit(path, "stale contents that are longer than the new file will be .........................");
    ASSERT_TRUE(write_wav(path, t));
    const auto s = testing::slurp(path);
    ASSERT_EQ(s.size(), 44u + 16u);
    EXPECT_EQ(s.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(s, 4), 16u + 36u);
    EXPECT_EQ(s.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(s, 16), 16u);
    // Format 3 is IEEE float. The byte rate is 48000 × 2 channels × 4 bytes = 384000, and the
    // block align is 2 × 4 = 8.
    EXPECT_EQ(u16_at(s, 20), 3u);
    EXPECT_EQ(u16_at(s, 22), 2u);
    EXPECT_EQ(u32_at(s, 24), 48000u);
    EXPECT_EQ(u32_at(s, 28), 384000u);
    EXPECT_EQ(u16_at(s, 32), 8u);
    EXPECT_EQ(u16_at(s, 34), 32u);
    EXPECT_EQ(s.substr(36, 4), "data");
    EXPECT_EQ(u32_at(s, 40), 16u);
    float f[4];
    std::memcpy(f, s.data() + 44, 16);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], -0.5f);
    EXPECT_EQ(f[2], 1.0f);
}

TEST(WavFile, NeverWritesThroughALink) {
    testing::ScratchDir dir;
    testing::spit(dir / "victim", "keep me");
    std::filesystem::create_symlink(dir / "victim", dir / "track0.wav");
    AudioTrack t{"Mic", {0.1f, 0.1f}, 48000, 2};
    ASSERT_TRUE(write_wav(dir / "track0.wav", t));
    EXPECT_EQ(testing::slurp(dir / "victim"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "track0.wav"));
}

TEST(WavFile, TooLongForTheSizeFields) {
    // Each unit of the first argument adds 4 bytes, so the limit falls where 36 plus the data no
    // longer fits in 32 bits.
    EXPECT_TRUE(wav_header((0xFFFFFFFFULL - 36) / 4, 2, 48000));
    auto r = wav_header((0xFFFFFFFFULL - 36) / 4 + 1, 2, 48000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "the clip is too long for a WAV track");
}

}  // namespace
}  // namespace brivet
