// Waiting in tests for something another thread or process brings about:
// poll a condition until it holds or the time runs out.
#pragma once

#include <chrono>
#include <thread>

namespace brivet::testing {

// Polls `condition` every `interval` until it holds, for at most `limit`;
// true when it held. The condition is asked once more at the end, so a slow
// machine that passes the limit mid-sleep still sees the final state.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(15),
                std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    return condition();
}

}  // namespace brivet::testing
