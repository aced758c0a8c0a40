/*
 * Computes and caches the storage figures. get() returns the cached figures while they are fresh,
 * otherwise it recomputes through the injected compute function and stamps the result with the
 * injected clock. invalidate() forces the next get() to recompute.
 */
#include "pipeline/storage_stats.hpp"

#include "config/settings_file.hpp"
#include "library/clip_list.hpp"
#include "library/retention.hpp"

namespace brivet {

StorageStats StorageStatsCache::compute(const std::filesystem::path& clip_dir,
                                        const std::filesystem::path& settings_path) {
    StorageStats s;
    s.bytes = clip_folder_bytes(clip_dir);
    // If the settings fail to load, the limit stays absent.
    if (auto config = load_config(settings_path)) s.limit = size_limit_from_gb(config->storage_limit_gb);
    s.trash = list_trash_clips(clip_dir).size();
    return s;
}

StorageStats StorageStatsCache::get(const std::filesystem::path& clip_dir, const std::filesystem::path& settings_path) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    // duration_cast truncates: an age of 14.9 s counts as 14 and is served from the cache, while
    // 15.0 s recomputes.
    if (cached_ && std::chrono::duration_cast<std::chrono::seconds>(now - cached_->second).count() <= 14) {
        return cached_->first;
    }
    // The computation runs under the mutex, so concurrent callers wait and then read the new
    // cache.
    StorageStats fresh = compute_(clip_dir, settings_path);
    // The clock is read again after computing, so freshness counts from when the figures were
    // ready.
    cached_.emplace(fresh, clock_());
    return fresh;
}

void StorageStatsCache::invalidate() {
    std::lock_guard lock(mutex_);
    // The next get() recomputes whatever the age of the old figures.
    cached_.reset();
}

}  // namespace brivet
