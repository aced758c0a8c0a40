// Small, error-swallowing looks at the file system for the game and program
// searches: a missing or unreadable place is simply not there.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace brivet::detect {

// The environment variable as a path; none when unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);
bool is_folder(const std::filesystem::path& p);
bool is_file(const std::filesystem::path& p);
// The entries of a folder in listing order; an unreadable folder has none and
// the listing stops at the first entry that cannot be read.
std::vector<std::filesystem::directory_entry> list_folder(const std::filesystem::path& folder);

}  // namespace brivet::detect
