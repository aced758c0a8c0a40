#include "base/pacer_interval.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

// A tick that comes late is due at once and counts the intervals it missed;
// the next one is an interval after it, not a burst that catches up.
TEST(PacerTicks, LateTicksAreNotMadeUp) {
    using namespace std::chrono_literals;
    const PacerTicks::Clock::time_point start{};
    PacerTicks ticks(10, start);  // 100 ms apart
    struct Case {
        std::chrono::milliseconds now, due;
        std::uint64_t missed;
    };
    for (const Case& c : std::vector<Case>{{0ms, 100ms, 0},      // on time: wait for it
                                           {100ms, 200ms, 0},    // woken as due
                                           {450ms, 450ms, 1},    // 150 ms late: at once
                                           {460ms, 550ms, 0},    // counted from the late tick
                                           {900ms, 900ms, 2},    // 250 ms late
                                           {1000ms, 1000ms, 0},  // just due
                                           {1010ms, 1100ms, 0}}) {
        const PacerTicks::Tick tick = ticks.next(start + c.now);
        EXPECT_EQ(tick.due, start + c.due) << "asked at " << c.now.count() << " ms";
        EXPECT_EQ(tick.missed, c.missed) << "asked at " << c.now.count() << " ms";
    }
}

}  // namespace
}  // namespace brivet
