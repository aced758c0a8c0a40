// UserMeta, what the user adds to a clip (favourite, tags, note, game label,
// transcript, album ids), kept in ".dulo/<stem>.user.json" while non-empty.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct UserMeta {
    bool favorite = false;
    std::vector<std::string> tags;
    std::string notes;
    std::string game;
    std::string transcript;
    std::vector<std::string> albums;

    bool operator==(const UserMeta&) const = default;
    // Not a favourite and every other field of length zero (nothing trimmed).
    bool empty() const;
};

// The object with all six keys in order.
OrderedJson user_meta_to_json(const UserMeta& meta);
// The side file's pretty layout: two-space indent, "[]" for an empty list,
// UTF-8 unescaped, no newline at the end.
std::string serialize_user_meta_pretty(const UserMeta& meta);

// Reads a parsed value: an object (missing keys take defaults, unknown keys
// ignored, no null) or an array of up to six values in key order.
Result<UserMeta> user_meta_from_json(const Json& value);
// Reads a side file's text (UTF-8, no byte-order mark, no repeated key).
Result<UserMeta> parse_user_meta(std::string_view text);

// The record of a clip; the default record when the side file is missing,
// unreadable or invalid.
UserMeta read_user_meta(const fs::path& clip);

// Stores the record, replacing the side file whole; an empty record deletes
// the side file instead. Fails with "clip path has no parent" or
// "could not write {}".
Result<void> write_user_meta(const fs::path& clip, const UserMeta& meta);

}  // namespace brivet
