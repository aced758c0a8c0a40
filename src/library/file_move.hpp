// Moving a file without ever replacing what lies at the target.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

enum class MoveOutcome {
    moved,
    source_missing,  // nothing to move: the source cannot be looked up
    target_taken,    // something already lies at the target; nothing changed
};

// Renames source to target atomically, refusing to replace an existing
// target. Across file systems the file is copied to a new file at the target
// (its modification time kept) and the source removed. Other failures are
// the operating system's errors.
Result<MoveOutcome> move_file_no_replace(const fs::path& source, const fs::path& target);

// Renames source to target, replacing a file at the target; copies and
// removes across file systems. A missing source is success.
Result<void> move_file_replacing(const fs::path& source, const fs::path& target);

}  // namespace brivet
