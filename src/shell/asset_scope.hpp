// Which local files the pages may load through the asset protocol: a path is
// decoded once, must be absolute without a ".." step, is resolved with every
// link followed, and must then be a regular file that the scope admits,
// compared by whole path components of canonical paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/page_source.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Decodes %XX escapes once; nullopt for a malformed escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);
// Encodes every byte outside the unreserved set and "/" as %XX.
std::string percent_encode_path(std::string_view path);

// Whether `path` equals `root` or lies below it, component by component.
bool is_within(const fs::path& path, const fs::path& root);

struct AssetScope {
    // Folders whose every file may be served. One that is the home folder,
    // holds it or is the file-system root admits nothing: it would expose the
    // user's keys and settings.
    std::vector<fs::path> folders;
    // Clip folders: only their clips ("*.mp4"), the thumbnails in ".dulo"
    // and the trash's clips and thumbnails ("*.mp4", "*.jpg" in ".dulo/trash").
    std::vector<fs::path> clip_folders;
    fs::path home;
};

// The canonical file for a requested (already decoded) path, or the refusal.
Result<fs::path> resolve_asset_path(std::string_view requested, const AssetScope& scope);

// The file for a percent-encoded request path with its media type.
Result<platform::AssetFile> asset_file_for(std::string_view encoded, const AssetScope& scope);

// The scope on this desktop: the Videos folder the desktop names, ~/Videos,
// the data folder's icon cache and the editor's folder in the private
// temporary folder, and the live clip folder for its clip files only.
AssetScope desktop_asset_scope(const fs::path& data_dir, const fs::path& clip_dir);

// The media type for a file name's extension.
std::string media_type_for(const fs::path& file);

}  // namespace brivet
