// Looking programs up on the search path (a PATH value): one rule for which
// folders count and what counts as a program, shared by every area that
// finds a program by its name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace brivet {

// The folders of a PATH value, in order. Empty and relative entries are left
// out: a program is never looked up relative to the working folder.
std::vector<std::filesystem::path> search_path_folders(std::string_view path_value);

// A regular file (links followed) that this user may run.
bool is_program_file(const std::filesystem::path& path);

// The first answer `find_in_folder` gives, asked for each folder of the PATH
// value in order.
std::optional<std::filesystem::path> find_on_search_path(
    std::string_view path_value,
    const std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)>& find_in_folder);

// The first program named exactly `name` in the folders of the PATH value;
// none for a name that is not a plain file name.
std::optional<std::filesystem::path> find_program_on_path(std::string_view path_value, std::string_view name);

// The PATH value of this process ("" when unset).
std::string_view current_search_path();

}  // namespace brivet
