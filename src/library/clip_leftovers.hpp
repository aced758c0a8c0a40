// Temporary files that writers of clips leave behind when the program or the
// machine stops mid-write. They never count as clips; once nobody can still
// be writing them they are removed, so they do not pile up.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace brivet {

namespace fs = std::filesystem;

// A clip being written carries this ending until it is complete.
inline constexpr std::string_view kClipTemporarySuffix = ".mp4.tmp";

// A writer touches its file at least every few seconds; a temporary file left
// this long unchanged belongs to no running writer.
inline constexpr std::chrono::minutes kStaleTemporaryAge{15};

// Whether a file name is a temporary of a clip writer: a clip being saved,
// exported or moved ("….mp4.tmp") in the clip folder, or a download in its
// data folder (".download-….part").
bool is_clip_temporary_name(std::string_view name, bool in_data_folder);

// Removes the "….mp4.tmp" files of one folder that were last changed more
// than kStaleTemporaryAge before now (other folders that hold clip copies,
// such as the share folder). Answers how many went.
std::size_t remove_stale_temporaries_in(const fs::path& folder, std::chrono::system_clock::time_point now);

// Removes the temporaries of the clip folder and its data folder that were
// last changed more than kStaleTemporaryAge before now. Answers how many
// went; failures are skipped.
std::size_t remove_stale_clip_temporaries(const fs::path& clip_folder, std::chrono::system_clock::time_point now);

}  // namespace brivet
