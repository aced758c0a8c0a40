#include "buffer/stream_headers.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(StreamHeaders, SpsPpsWithTheirStartCodesNotTheSlice) {
    const Bytes in = {0, 0, 0, 1, 0x67, 0xA, 0xB, 0, 0, 1, 0x68, 0xC, 0, 0, 1, 0x65, 0xD};
    auto h = extract_stream_headers(in);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (Bytes{0, 0, 0, 1, 0x67, 0xA, 0xB, 0, 0, 1, 0x68, 0xC}));
}

TEST(StreamHeaders, NeedsBoth) {
    EXPECT_FALSE(extract_stream_headers(Bytes{0, 0, 1, 0x67, 1}));
    EXPECT_FALSE(extract_stream_headers(Bytes{0, 0, 1, 0x68, 1}));
    EXPECT_FALSE(extract_stream_headers(Bytes{}));
}

TEST(StreamHeaders, EmptyPayloadSkippedAndZeroBeforeCodeBelongsToIt) {
    // 00 00 01 with nothing before the next code is skipped; a 00 in front of
    // 00 00 01 is part of the four-byte code.
    const Bytes in = {0, 0, 1, 0, 0, 0, 1, 0x67, 5, 0, 0, 0, 1, 0x68, 6};
    auto h = extract_stream_headers(in);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (Bytes{0, 0, 0, 1, 0x67, 5, 0, 0, 0, 1, 0x68, 6}));
}

}  // namespace
}  // namespace brivet
