// Moving a file without ever replacing what lies at the target, on every
// file system a clip folder may live on.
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

// Renames source to target, refusing to replace an existing target (a
// dangling link included). The target only ever appears complete.
//
// The no-replace rename is tried first. File systems that refuse it (FUSE
// mounts such as ntfs-3g and sshfs, older NFS) fall back to a hard link
// (exclusive too) and then, where links are refused as well, to claiming the
// name with an exclusively created empty file that a plain rename then
// replaces. Across file systems the file is copied to a temporary name beside
// the target (mode and times kept) and moved into place the same way, then
// the source is removed. Other failures are the operating system's errors.
Result<MoveOutcome> move_file_no_replace(const fs::path& source, const fs::path& target);

// Renames source to target, replacing a file at the target; copies and
// removes across file systems. A missing source is success.
Result<void> move_file_replacing(const fs::path& source, const fs::path& target);

// The fallback steps on their own, so each can be exercised on any file
// system. Each expects source and target in one file system (but for
// by_copy) and never replaces a target.
namespace move_steps {
Result<MoveOutcome> by_link(const fs::path& source, const fs::path& target);
Result<MoveOutcome> by_claimed_name(const fs::path& source, const fs::path& target);
Result<MoveOutcome> by_copy(const fs::path& source, const fs::path& target);
}  // namespace move_steps

}  // namespace brivet
