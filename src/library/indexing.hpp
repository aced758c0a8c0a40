// The start-up indexing: every clip of the clip folder that lacks a
// thumbnail or a readable metadata file gets both.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

namespace brivet {

// Told of each clip whose side files were just written.
using ClipIndexed = std::function<void(const std::filesystem::path& clip)>;

// Regenerates the side files of the clips that need them, newest first, and
// answers how many succeeded; `on_indexed` (if any) hears of each success.
// A readable metadata file's window title and game label are kept.
std::size_t index_existing_clips(const std::filesystem::path& clip_folder, const ClipIndexed& on_indexed = {});

// Body of the indexing thread: one pass, then a log line when it did work.
void index_thread_main(std::filesystem::path clip_folder, ClipIndexed on_indexed);

}  // namespace brivet
