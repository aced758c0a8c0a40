#include "base/pacer_interval.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brivet {
namespace {

// Whole nanoseconds, rounded down: a rate whose interval has a fraction
// (30, 60, 144 fps) runs a hair fast, never slow.
TEST(PacerInterval, NanosecondsBetweenPicturesRoundedDown) {
    struct Case {
        std::uint32_t fps;
        std::uint32_t ns;
    };
    for (const Case& c : std::vector<Case>{{1, 1'000'000'000},
                                           {24, 41'666'666},
                                           {30, 33'333'333},
                                           {60, 16'666'666},
                                           {144, 6'944'444},
                                           {240, 4'166'666},
                                           {1'000'000'000, 1},
                                           {0, 1'000'000'000}}) {  // no rate counts as one a second
        EXPECT_EQ(pacer_interval_ns(c.fps), c.ns) << c.fps << " fps";
    }
}

}  // namespace
}  // namespace brivet
