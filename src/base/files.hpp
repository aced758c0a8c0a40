// File helpers: whole-file reads, atomic replacement (write to a temporary
// name in the same folder, then rename over the target), exclusive creation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Reads a whole file; fails with "could not read {path}" over the OS error.
Result<std::string> read_file(const fs::path& path);

// Writes bytes to "<name>.tmp-<random>" beside the target with O_EXCL and
// O_NOFOLLOW, flushes it and renames it over the target. On failure the
// temporary file is removed and the target is untouched. The error's outer
// message is "could not write {path}".
Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode = 0644);

// Creates a new file (O_EXCL | O_NOFOLLOW) and writes bytes to it; fails with
// the OS error (EEXIST when the name is taken) under "could not create {path}".
Result<void> create_file_exclusive(const fs::path& path, std::string_view bytes, unsigned mode = 0644);

// Attaches a path to a file error the way the commands report it.
Result<void> ctx_could_not_create(Result<void> r, const fs::path& path);

// Sixteen random hex digits, for temporary names no other writer picks.
std::string random_name_suffix();

// The display form of a path in messages.
inline std::string display(const fs::path& p) { return p.string(); }

// Whether a text is one plain file name: not empty, not "." or "..", and
// without "/" or NUL.
bool is_plain_file_name(std::string_view name);

}  // namespace brivet
