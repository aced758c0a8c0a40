/*
 * Tests two things. scan_nal_units finds each start code and reports where it is and its unit
 * type. AccessUnitSplitter buffers the bytes it is fed and holds each picture's units. It passes
 * them to the callback, with a keyframe flag, only once the first slice of the next picture shows
 * up. The receiver's return value decides whether feeding goes on.
 */
#include "encode/fallback/nal_units.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(ScanNalUnits, Examples) {
    // A four-byte start code at offset 0, and the header byte 0x67 reads as type 7.
    EXPECT_EQ(scan_nal_units(Bytes{0, 0, 0, 1, 0x67}), (std::vector<NalUnitPosition>{{0, 7}}));
    // A start code with no header byte after it is not reported as a unit.
    EXPECT_TRUE(scan_nal_units(Bytes{0, 0, 1}).empty());
    // The extra leading zero puts the four-byte code at offset 1, so the unit is reported at 1
    // with type 5.
    EXPECT_EQ(scan_nal_units(Bytes{0, 0, 0, 0, 1, 0x65}), (std::vector<NalUnitPosition>{{1, 5}}));
    // Three-byte start codes work too: units at offsets 0 and 5, with types 1 and 6.
    EXPECT_EQ(scan_nal_units(Bytes{0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x06}),
              (std::vector<NalUnitPosition>{{0, 1}, {5, 6}}));
}

// Records every emitted unit with its keyframe flag, and always returns true so the splitter keeps
// going.
struct Collected {
    std::vector<std::pair<Bytes, bool>> units;
    std::function<bool(Bytes, bool)> emit() {
        return [this](Bytes b, bool k) {
            units.emplace_back(std::move(b), k);
            return true;
        };
    }
};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Parameter sets come before the IDR slice, so they must land in the same emitted unit as that
// slice.
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0x00};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xCE};
const Bytes kIdr = {0, 0, 0, 1, 0x65, 0x88, 0x84};  // first_mb_in_slice 0 (first bit 1)
const Bytes kP = {0, 0, 0, 1, 0x41, 0x9A, 0x02};
// Differs from kP only in its last byte, so it shows up as a separate picture whose bytes can be
// told apart from kP.
const Bytes kP2 = {0, 0, 0, 1, 0x41, 0x9A, 0x03};

// The SPS, PPS and IDR unit is held until kP starts a new picture. Then kP stays pending until kP2
// arrives.
TEST(AccessUnitSplitter, SendsUnitWhenNextBegins) {
    AccessUnitSplitter s;
    Collected c;
    s.feed(cat({kSps, kPps, kIdr}), c.emit());
    EXPECT_TRUE(c.units.empty());
    s.feed(kP, c.emit());
    ASSERT_EQ(c.units.size(), 1u);
    EXPECT_EQ(c.units[0].first, cat({kSps, kPps, kIdr}));
    EXPECT_TRUE(c.units[0].second);
    EXPECT_EQ(s.pending_size(), kP.size());
    s.feed(kP2, c.emit());
    ASSERT_EQ(c.units.size(), 2u);
    EXPECT_EQ(c.units[1].first, kP);
    EXPECT_FALSE(c.units[1].second);
}

TEST(AccessUnitSplitter, SliceOfSamePictureStaysInUnit) {
    // Two slices of one picture: the second has first_mb_in_slice > 0 (first
    // payload bit 0), so it continues the picture.
    const Bytes idr_part2 = {0, 0, 0, 1, 0x65, 0x20, 0x11};
    const Bytes p_part2 = {0, 0, 0, 1, 0x41, 0x30, 0x11};
    AccessUnitSplitter s;
    Collected c;
    s.feed(cat({kSps, kPps, kIdr, idr_part2, kP, p_part2, kP2}), c.emit());
    ASSERT_EQ(c.units.size(), 2u);
    EXPECT_EQ(c.units[0].first, cat({kSps, kPps, kIdr, idr_part2}));
    EXPECT_TRUE(c.units[0].second);
    EXPECT_EQ(c.units[1].first, cat({kP, p_part2}));
}

// The header byte 0x41 comes with no payload, so the splitter cannot yet read the bit that says
// whether a new picture starts. It must wait instead of guessing. Once 0x9A arrives, that bit is 1
// and kIdr goes out.
TEST(AccessUnitSplitter, WaitsWhenNextSliceHeaderIsCutOff) {
    AccessUnitSplitter s;
    Collected c;
    s.feed(cat({kIdr, Bytes{0, 0, 0, 1, 0x41}}), c.emit());
    EXPECT_TRUE(c.units.empty());
    s.feed(Bytes{0x9A, 0x00}, c.emit());
    ASSERT_EQ(c.units.size(), 1u);
    EXPECT_EQ(c.units[0].first, kIdr);
}

// Four pictures could produce three emissions, but the first callback returns false. Feeding stops
// right there, and feed reports false.
TEST(AccessUnitSplitter, StopsWhenReceiverGone) {
    AccessUnitSplitter s;
    int calls = 0;
    bool more = s.feed(cat({kIdr, kP, kP2, kP}), [&](Bytes, bool) {
        ++calls;
        return false;
    });
    EXPECT_FALSE(more);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace brivet
