// Reading Steam's library list and app manifests, line by line, the way the
// installed-games scan needs them (no nesting is tracked).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivet::detect {

namespace fs = std::filesystem;

// The value of the first line that begins with the quoted key: the text
// between its third and fourth double quote; none when that line has fewer.
std::optional<std::string> read_acf_value(std::string_view manifest, std::string_view key);

// The library paths named by "path" lines of libraryfolders.vdf, with doubled
// backslashes made single, in file order.
std::vector<std::string> vdf_library_paths(std::string_view vdf);

// Splits text into lines at line feeds, dropping a carriage return before one.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace brivet::detect
