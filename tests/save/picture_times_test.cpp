#include "save/picture_times.hpp"

#include <gtest/gtest.h>

#include "save/transport_stream.hpp"

namespace brivet {
namespace {

constexpr int64_t kMs = 10'000;  // media ticks per millisecond

std::vector<PacketRef> at(std::initializer_list<int64_t> ticks) {
    std::vector<PacketRef> out;
    for (int64_t t : ticks) out.push_back(std::make_shared<const Packet>(Packet{{}, t, false}));
    return out;
}

struct TimesCase {
    const char* what;
    std::vector<PacketRef> packets;
    int64_t start;
    uint32_t fps;
    std::vector<int64_t> expected;  // 90 kHz
};

class PictureTimes : public ::testing::TestWithParam<TimesCase> {};

TEST_P(PictureTimes, KeepCaptureTimeAndRise) {
    const auto& c = GetParam();
    EXPECT_EQ(picture_times(c.packets, c.start, c.fps, kTransportClock), c.expected) << c.what;
}

const int64_t kBase = 123'456 * kMs;

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureTimes,
    ::testing::Values(
        TimesCase{"steady 60 fps from the window start",
                  at({kBase, kBase + 166'667, kBase + 333'333, kBase + 500'000}), kBase, 60, {0, 1500, 3000, 4500}},
        // A burst of dropped ticks: the picture after it stays at its own time
        // instead of moving up to the next frame slot.
        TimesCase{"a gap of 500 ms stays a gap",
                  at({kBase, kBase + 166'667, kBase + 6'833'333, kBase + 7'000'000}), kBase, 60,
                  {0, 1500, 61500, 63000}},
        // A still screen repeats one capture time: the pictures play at the
        // configured rate, as the encoder ticked.
        TimesCase{"repeated time stamps are one frame apart", at({kBase, kBase, kBase, kBase}), kBase, 30,
                  {0, 3000, 6000, 9000}},
        TimesCase{"a repeat then a catch-up", at({kBase, kBase + 166'667, kBase + 166'667, kBase + 500'000}), kBase,
                  60, {0, 1500, 3000, 4500}},
        TimesCase{"rounded to the nearest clock unit", at({kBase, kBase + 111, kBase + 500'056}), kBase, 1000,
                  {0, 90, 4501}},
        TimesCase{"an empty list", {}, kBase, 60, {}}));

TEST(MpegCrc32, MatchesTheCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(mpeg_crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x0376e6e7u);
}

}  // namespace
}  // namespace brivet
