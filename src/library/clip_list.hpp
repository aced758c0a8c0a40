// The clip list: every clip of a folder with its side files, newest first,
// built afresh from the disk on every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "library/clip_meta.hpp"
#include "library/user_meta.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct ClipInfo {
    fs::path path;
    std::string name;                         // the stem as text
    std::uint64_t size_bytes = 0;             // 0 for a folder
    std::uint64_t modified = 0;               // whole seconds since 1970; 0 before
    std::optional<fs::path> thumbnail;        // set when something exists there
    std::optional<ClipMeta> meta;             // set when the metadata file reads
    std::optional<std::string> uploaded_url;  // the upload marker's text
    UserMeta user;                            // default when missing or bad
};

// One clip from its path: size and time from the entry, side files from the
// data folder beside it.
ClipInfo read_clip_info(const fs::path& path);

// The clips of a folder (top level only), newest first; equal times keep the
// directory's order. A folder that cannot be read gives an empty list.
std::vector<ClipInfo> list_clip_files(const fs::path& folder);

// The clips in "<clip folder>/.dulo/trash", sorted the same way. A trashed
// clip's side files lie beside it in the trash as "<name>.jpg", "<name>.json"
// and "<name>.user.json", and are read from there; it has no upload marker.
std::vector<ClipInfo> list_trash_clips(const fs::path& clip_folder);

// The sum of the sizes of the folder's clips (side files and trash excluded).
std::uint64_t clip_folder_bytes(const fs::path& folder);

// The compact JSON object with the eight keys in order; fails with
// "path contains invalid UTF-8 characters" for a path that is not UTF-8.
Result<OrderedJson> clip_info_to_json(const ClipInfo& clip);

// Drops the clips whose file name is not UTF-8 (they cannot travel as JSON
// text), logging a warning for each; the rest keep their order.
std::vector<ClipInfo> drop_unnamed_clips(std::vector<ClipInfo> clips);

// The JSON array of a listing.
Result<std::string> clip_list_json(const std::vector<ClipInfo>& clips);

}  // namespace brivet
