/*
 * Keeps a clip folder within an age limit and a size limit by moving clips to the trash. A sweep
 * lists the folder once and works oldest first. It first trashes eligible clips older than the age
 * cutoff, then totals what is left and trashes the oldest eligible clips until the total is at or
 * under the size limit. retention_pass asks its RetentionSource for the folder and limits on every
 * call, so a settings change takes effect at the next pass.
 */
#include "library/retention.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "base/log.hpp"
#include "library/clip_leftovers.hpp"
#include "library/clip_list.hpp"
#include "library/trash.hpp"

namespace brivet {
namespace {

// Favourites are never eligible. With requires_upload set, only clips that carry an uploaded_url
// are.
bool eligible(const ClipInfo& clip, const RetentionLimits& limits) {
    if (clip.user.favorite) return false;
    return !limits.requires_upload || clip.uploaded_url.has_value();
}

}  // namespace

std::optional<std::uint64_t> size_limit_from_gb(std::optional<double> storage_limit_gb) {
    // Writing the test as !(x > 0) also rejects NaN, because every comparison with NaN is false. A
    // setting of 1.5 gives 1,500,000,000 bytes.
    if (!storage_limit_gb || !(*storage_limit_gb > 0)) return std::nullopt;
    double bytes = *storage_limit_gb * 1'000'000'000.0;
    // 2^64 is exactly representable; anything at or above it saturates.
    if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    // The cast truncates toward zero, so 0.0000000015 gives 1.5 bytes, stored as 1.
    return static_cast<std::uint64_t>(bytes);
}

RetentionLimits retention_limits(std::optional<double> storage_limit_gb, std::optional<std::uint32_t> retention_days,
                                 bool retention_requires_upload) {
    return RetentionLimits{size_limit_from_gb(storage_limit_gb), retention_days, retention_requires_upload};
}

std::optional<std::uint64_t> unix_now() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before 1970 gives a negative count. The sweep then gets no time, its age cutoff
    // becomes 0, and the age pass moves nothing.
    if (secs.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(secs.count());
}

std::vector<fs::path> run_retention_sweep(const fs::path& clip_folder, const RetentionLimits& limits) {
    return run_retention_sweep_at(clip_folder, limits, unix_now());
}

std::vector<fs::path> run_retention_sweep_at(const fs::path& clip_folder, const RetentionLimits& limits,
                                             std::optional<std::uint64_t> now) {
    std::vector<fs::path> moved;
    // Newest first, reversed: oldest first, equal times in reverse listing order.
    std::vector<ClipInfo> working = list_clip_files(clip_folder);
    std::reverse(working.begin(), working.end());

    if (limits.age_limit_days && *limits.age_limit_days > 0) {
        // Days become seconds in 64 bits, so even the largest u32 day count cannot overflow. For
        // example, 30 days is 2,592,000 s.
        std::uint64_t age = std::uint64_t(*limits.age_limit_days) * 86'400;
        // The cutoff clamps at 0 when there is no time or the age reaches back past 1970. No
        // unsigned modified time is below 0, so no clip counts as too old.
        std::uint64_t cutoff = (now && *now > age) ? *now - age : 0;
        std::vector<ClipInfo> kept;
        kept.reserve(working.size());
        for (auto& clip : working) {
            // A clip that cannot be moved stays in the working list, so the size pass still counts
            // its bytes.
            if (clip.modified < cutoff && eligible(clip, limits) && move_clip_to_trash(clip.path)) {
                moved.push_back(clip.path);
                continue;
            }
            kept.push_back(std::move(clip));
        }
        working = std::move(kept);
    }

    if (limits.size_limit_bytes && *limits.size_limit_bytes > 0) {
        std::uint64_t limit = *limits.size_limit_bytes;
        std::uint64_t total = 0;
        for (const auto& clip : working) {
            // The sum saturates at the largest u64 instead of wrapping, so an overflowing total
            // still reads as above any limit.
            std::uint64_t sum = total + clip.size_bytes;
            total = sum < total ? std::numeric_limits<std::uint64_t>::max() : sum;
        }
        for (const auto& clip : working) {
            // Ineligible clips are skipped but stay in the total. A folder whose remaining bytes
            // are all favourites can therefore stay above the limit.
            if (total <= limit) break;
            if (!eligible(clip, limits)) continue;
            if (!move_clip_to_trash(clip.path)) continue;
            moved.push_back(clip.path);
            total = total > clip.size_bytes ? total - clip.size_bytes : 0;
        }
    }
    return moved;
}

std::size_t retention_pass(const RetentionSource& source) {
    fs::path folder = source.live_clip_dir();
    auto limits = source.load_limits();
    // A failed load skips the pass and answers 0 without logging.
    if (!limits) return 0;
    std::size_t n = run_retention_sweep(folder, *limits).size();
    if (n > 0) log::info("brivet", "retention removed {} clip(s)", n);
    return n;
}

void retention_thread_main(RetentionSource source, std::chrono::seconds period) {
    // Files a crash left half-written go at start-up and with every pass.
    (void)remove_stale_clip_temporaries(source.live_clip_dir(), std::chrono::system_clock::now());
    for (;;) {
        // Sleeping comes before the pass, so the first retention pass runs one period after start
        // (300 s by default).
        std::this_thread::sleep_for(period);
        retention_pass(source);
        (void)remove_stale_clip_temporaries(source.live_clip_dir(), std::chrono::system_clock::now());
    }
}

}  // namespace brivet
