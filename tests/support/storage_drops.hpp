// Counts how often an AppState's storage figures are dropped. The figures
// come from a counter under a frozen clock, so a read computes them again
// only after a drop.
#pragma once

#include <chrono>
#include <memory>

#include "main/app_state.hpp"
#include "pipeline/storage_stats.hpp"

namespace brivet::testing {

class StorageDrops {
public:
    explicit StorageDrops(AppState& state) : state_(state) {
        state.storage_stats = std::make_shared<StorageStatsCache>(
            [this](const std::filesystem::path&, const std::filesystem::path&) {
                ++computed_;
                return StorageStats{};
            },
            [] { return std::chrono::steady_clock::time_point{}; });
        (void)state.storage_stats->get({}, {});
    }

    // Reads the figures; answers how many reads found them dropped so far.
    int count() {
        (void)state_.storage_stats->get({}, {});
        return computed_ - 1;
    }

private:
    AppState& state_;
    int computed_ = 0;
};

}  // namespace brivet::testing
