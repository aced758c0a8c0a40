// Albums: the list of named groups of a clip folder, kept in
// ".dulo/albums.json". Membership lives in each clip's UserMeta.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct Album {
    std::string id;
    std::string name;

    bool operator==(const Album&) const = default;
};

// The compact array of {"id","name"} objects.
OrderedJson albums_to_json(const std::vector<Album>& albums);
// The file's pretty layout; "[]" for an empty list, no final newline.
std::string serialize_albums_pretty(const std::vector<Album>& albums);

// Reads a parsed value: an array whose elements are objects (keys optional,
// unknown keys ignored, no null) or [id, name] arrays.
Result<std::vector<Album>> albums_from_json(const Json& value);
// Reads the file's text (UTF-8, no byte-order mark, no repeated key).
Result<std::vector<Album>> parse_albums(std::string_view text);

// The album list of a clip folder; empty when the file is missing or bad.
std::vector<Album> load_albums(const fs::path& clip_folder);

// Replaces the album list of a clip folder (the empty list included).
// Fails with "could not write {}".
Result<void> store_albums(const fs::path& clip_folder, const std::vector<Album>& albums);

}  // namespace brivet
