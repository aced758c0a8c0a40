// Retention: keeping the clip folder within an age limit and a size limit by
// moving the oldest clips to the trash. Favourites are never moved; with the
// upload requirement only clips that have an upload marker are.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct RetentionLimits {
    std::optional<std::uint64_t> size_limit_bytes;  // absent or 0: no size pass
    std::optional<std::uint32_t> age_limit_days;    // absent or 0: no age pass
    bool requires_upload = false;
};

// The size limit from a setting in units of 1,000,000,000 bytes: present
// only above 0 (NaN is not), truncated, saturating at the largest u64.
std::optional<std::uint64_t> size_limit_from_gb(std::optional<double> storage_limit_gb);

// The limits from the three settings.
RetentionLimits retention_limits(std::optional<double> storage_limit_gb, std::optional<std::uint32_t> retention_days,
                                 bool retention_requires_upload);

// Seconds since 1970 now; absent when the clock reads before 1970.
std::optional<std::uint64_t> unix_now();

// Moves clips of the folder to the trash, oldest first: first those older
// than the age limit, then, while the folder's total is above the size
// limit, the oldest eligible ones. Answers the moved clips' paths in the
// order they were moved. Never fails; a clip that cannot be moved stays.
std::vector<fs::path> run_retention_sweep(const fs::path& clip_folder, const RetentionLimits& limits);
// The same at a given time (for tests).
std::vector<fs::path> run_retention_sweep_at(const fs::path& clip_folder, const RetentionLimits& limits,
                                             std::optional<std::uint64_t> now);

// What the retention thread needs from the rest of the program: the live
// clip folder, and the limits from the settings file as it now stands.
struct RetentionSource {
    std::function<fs::path()> live_clip_dir;
    std::function<Result<RetentionLimits>()> load_limits;
};

// One pass of the retention thread: a settings file that cannot be loaded
// skips the pass silently. Answers the count and logs it when above 0.
std::size_t retention_pass(const RetentionSource& source);

// Body of the retention thread: forever, sleep the period, then one pass.
// At its start and after each pass it also removes stale unfinished files.
[[noreturn]] void retention_thread_main(RetentionSource source,
                                        std::chrono::seconds period = std::chrono::seconds(300));

}  // namespace brivet
