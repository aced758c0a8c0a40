// The trash: deleting a clip moves it and its side files into
// "<folder>/.dulo/trash", from where it can be restored or purged for good.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Moves the clip into the trash of its own folder under its stem, or the
// first free "<stem> (n)" from 2 upwards, with its thumbnail, metadata and
// user metadata; deletes its upload marker. Answers the trash name used.
// Nothing at the target is ever replaced, so two clips of the same stem
// trashed at once get different names.
Result<std::string> move_clip_to_trash(const fs::path& clip);

// Whether a trash name from a page is one plain file name.
Result<void> check_trash_name(const std::string& name);

// Moves "<name>.mp4" back from the trash into the clip folder (numbered when
// the name is taken there), with its side files into ".dulo". Answers the
// restored clip's path.
Result<fs::path> restore_from_trash(const fs::path& clip_folder, const std::string& name);

// Removes one trash entry (with a name) or the whole trash folder (without)
// and answers how many clips were really removed. Fails only for a name that
// is not a plain file name.
Result<std::uint64_t> purge_trash_entries(const fs::path& clip_folder, const std::optional<std::string>& name);

}  // namespace brivet
