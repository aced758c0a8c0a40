// Which local files the pages may load through the asset protocol: a path is
// decoded once, must be absolute without a ".." step, is resolved with every
// link followed, and must then lie inside one of the canonical scope folders
// (compared by whole path components) and be a regular file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Decodes %XX escapes once; nullopt for a malformed escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);
// Encodes every byte outside the unreserved set and "/" as %XX.
std::string percent_encode_path(std::string_view path);

// Whether `path` equals `root` or lies below it, component by component.
bool is_within(const fs::path& path, const fs::path& root);

// The canonical file for a requested (already decoded) path, or the refusal.
Result<fs::path> resolve_asset_path(std::string_view requested, const std::vector<fs::path>& scope_roots);

// The media type for a file name's extension.
std::string media_type_for(const fs::path& file);

}  // namespace brivet
