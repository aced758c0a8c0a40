#include "pipeline/storage_stats.hpp"

#include <cmath>
#include <limits>

#include "config/settings_file.hpp"
#include "library/clip_list.hpp"

namespace brivet {

std::optional<std::uint64_t> storage_limit_bytes(std::optional<double> limit_gb) {
    if (!limit_gb || !(*limit_gb > 0)) return std::nullopt;
    const double bytes = *limit_gb * 1'000'000'000.0;
    if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

StorageStats StorageStatsCache::compute(const std::filesystem::path& clip_dir,
                                        const std::filesystem::path& settings_path) {
    StorageStats s;
    s.bytes = clip_folder_bytes(clip_dir);
    if (auto config = load_config(settings_path)) s.limit = storage_limit_bytes(config->storage_limit_gb);
    s.trash = list_trash_clips(clip_dir).size();
    return s;
}

StorageStats StorageStatsCache::get(const std::filesystem::path& clip_dir, const std::filesystem::path& settings_path) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (cached_ && std::chrono::duration_cast<std::chrono::seconds>(now - cached_->second).count() <= 14) {
        return cached_->first;
    }
    StorageStats fresh = compute_(clip_dir, settings_path);
    cached_.emplace(fresh, clock_());
    return fresh;
}

void StorageStatsCache::invalidate() {
    std::lock_guard lock(mutex_);
    cached_.reset();
}

StorageStatsCache& process_storage_stats() {
    static StorageStatsCache cache;
    return cache;
}

void invalidate_storage_stats() { process_storage_stats().invalidate(); }

}  // namespace brivet
