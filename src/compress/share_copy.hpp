// Compression for sharing: a clip that does not fit a size limit is
// re-encoded into the data folder's "share" folder with progress events; a
// share copy of the same clip, still current and within the limit, is handed
// out again instead.
#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"
#include "compress/share_plan.hpp"
#include "shell/app_handle.hpp"

namespace brivet::compress {

// The encoder of a share copy at the bitrate: the first candidate that
// ffmpeg lists and that opens in a trial encode (libx264 when none does).
ShareEncoder pick_share_encoder(double video_kbps);

// Emits "share-progress" with 100.
void emit_share_done(AppHandle& events);

// The file to share: the source itself when no limit applies or it already
// fits, else a current share copy in `folder`, encoded when needed.
Result<std::filesystem::path> compress_for_share(const std::filesystem::path& source, std::optional<double> target_mb,
                                                 double duration_secs, const std::filesystem::path& folder,
                                                 AppHandle& events);

// The body of the prepare_share command: probes the clip for its duration
// (0 when it cannot be probed) and compresses into `data_dir`/share.
Result<std::filesystem::path> prepare_share(const std::filesystem::path& clip, std::optional<double> target_mb,
                                            const std::filesystem::path& data_dir, AppHandle& events);

}  // namespace brivet::compress
