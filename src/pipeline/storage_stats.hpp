// The storage figures of the status (clip folder bytes, size limit, trash
// count), cached for 15 s because the page polls about once a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace brivet {

struct StorageStats {
    std::optional<std::uint64_t> limit;
    std::uint64_t bytes = 0;
    std::uint64_t trash = 0;
};

class StorageStatsCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Compute =
        std::function<StorageStats(const std::filesystem::path& clip_dir, const std::filesystem::path& settings_path)>;
    // The real figures (clip folder listing, settings load, trash listing).
    static StorageStats compute(const std::filesystem::path& clip_dir, const std::filesystem::path& settings_path);

    explicit StorageStatsCache(Compute compute = &StorageStatsCache::compute,
                               Clock clock = &std::chrono::steady_clock::now)
        : compute_(std::move(compute)), clock_(std::move(clock)) {}

    // The cached figures while less than 15 whole seconds old, else fresh
    // ones; callers wait for a computation under way and share its result.
    StorageStats get(const std::filesystem::path& clip_dir, const std::filesystem::path& settings_path);
    void invalidate();

private:
    std::mutex mutex_;
    Compute compute_;
    Clock clock_;
    std::optional<std::pair<StorageStats, std::chrono::steady_clock::time_point>> cached_;
};

}  // namespace brivet
