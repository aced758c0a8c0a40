/*
 * Tests the ADTS splitter: frames fed in pieces of any size come out whole and unchanged. Bytes
 * without an ADTS header make feed fail, and later feeds keep failing. The test also checks
 * adts_frame_length on a zero length and on a header too short to read.
 */
#include "aac/adts_frames.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

// An ADTS frame of `length` bytes (no CRC) whose payload bytes are `fill`.
std::vector<uint8_t> frame(size_t length, uint8_t fill) {
    std::vector<uint8_t> f(length, fill);
    // 0xFF and the upper half of 0xF1 form the 12-bit sync word, and the 13-bit frame length is
    // spread over bytes 3 to 5: two bits, then eight, then three.
    f[0] = 0xFF;
    f[1] = 0xF1;
    f[2] = 0x4C;
    f[3] = static_cast<uint8_t>(0x80 | ((length >> 11) & 0x03));
    f[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    f[5] = static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F);
    f[6] = 0xFC;
    return f;
}

TEST(AdtsSplitter, WholeFramesComeOutWhateverThePieces) {
    std::vector<uint8_t> stream;
    for (auto [length, fill] : {std::pair<size_t, uint8_t>{9, 1}, {600, 2}, {7000, 3}}) {
        auto f = frame(length, fill);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Piece sizes smaller than the 7-byte header, inside a frame, larger than a frame, and the
    // whole stream at once.
    for (size_t piece : {size_t{1}, size_t{5}, size_t{8}, size_t{4096}, stream.size()}) {
        AdtsSplitter splitter;
        std::vector<std::vector<uint8_t>> frames;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t n = std::min(piece, stream.size() - at);
            ASSERT_TRUE(
                splitter.feed(std::span(stream).subspan(at, n), [&](auto f) { frames.push_back(std::move(f)); }));
        }
        ASSERT_EQ(frames.size(), 3u) << "pieces of " << piece;
        EXPECT_EQ(frames[0], frame(9, 1));
        EXPECT_EQ(frames[1], frame(600, 2));
        EXPECT_EQ(frames[2], frame(7000, 3));
    }
}

TEST(AdtsSplitter, BytesThatAreNoFramingFailForGood) {
    AdtsSplitter splitter;
    std::vector<uint8_t> junk = {'f', 't', 'y', 'p', 0, 0, 0, 0};
    auto ignore = [](std::vector<uint8_t>) {};
    auto r = splitter.feed(junk, ignore);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "not an ADTS frame header");
    EXPECT_FALSE(splitter.feed(frame(9, 0), ignore)) << "a broken stream must not resynchronise silently";

    auto short_length = frame(9, 0);
    short_length[4] = 0;
    short_length[5] = 0x1F;  // length 0
    EXPECT_FALSE(adts_frame_length(short_length));
    // Six bytes are too few to hold the length, which yields an empty optional rather than an
    // error.
    EXPECT_EQ(adts_frame_length(std::span(short_length).first(6)).value(), std::nullopt);
}

}  // namespace
}  // namespace brivet
