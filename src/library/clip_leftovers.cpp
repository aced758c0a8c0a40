/*
 * Deletes unfinished files older than kStaleTemporaryAge. remove_stale_in lists one folder, picks
 * names matching that folder's temporary pattern, and unlinks plain files modified before the
 * cutoff. The clip-folder variant sweeps both the clip folder and its data folder and adds the two
 * counts.
 */
#include "library/clip_leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "base/log.hpp"
#include "library/clip_layout.hpp"

namespace brivet {
namespace {

std::size_t remove_stale_in(const fs::path& folder, bool data_folder, std::int64_t cutoff_secs) {
    std::size_t removed = 0;
    std::error_code ec;
    // Iteration stops at the first error, including a folder that does not exist, which simply
    // removes nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (!is_clip_temporary_name(p.filename().native(), data_folder)) continue;
        struct stat st {};
        // Only plain files: a link or folder of that name is not ours.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A file modified exactly in the cutoff second is kept; only strictly older ones are
        // removed.
        if (st.st_mtim.tv_sec >= cutoff_secs) continue;
        // A failed unlink is skipped without a message and not counted.
        if (::unlink(p.c_str()) == 0) {
            log::info("brivet", "removed the unfinished file {}", p.string());
            ++removed;
        }
    }
    return removed;
}

std::int64_t cutoff_of(std::chrono::system_clock::time_point now) {
    // The cutoff is now minus the stale age, in whole seconds since the epoch, to compare with
    // st_mtim.tv_sec.
    return std::chrono::duration_cast<std::chrono::seconds>((now - kStaleTemporaryAge).time_since_epoch()).count();
}

}  // namespace

bool is_clip_temporary_name(std::string_view name, bool in_data_folder) {
    // Data-folder names must start with ".download-" and end with ".part".
    if (in_data_folder) return name.starts_with(".download-") && name.ends_with(".part");
    // Clip-folder names need at least one byte before the suffix, so a file named only the suffix
    // is left alone.
    return name.size() > kClipTemporarySuffix.size() && name.ends_with(kClipTemporarySuffix);
}

std::size_t remove_stale_temporaries_in(const fs::path& folder, std::chrono::system_clock::time_point now) {
    return remove_stale_in(folder, false, cutoff_of(now));
}

std::size_t remove_stale_clip_temporaries(const fs::path& clip_folder, std::chrono::system_clock::time_point now) {
    return remove_stale_in(clip_folder, false, cutoff_of(now)) +
           remove_stale_in(data_folder(clip_folder), true, cutoff_of(now));
}

}  // namespace brivet
