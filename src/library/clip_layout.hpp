// Where the library keeps things: clips lie directly in the clip folder; each
// clip's side files lie in the data folder ".dulo" beside it, named after the
// clip's stem; the trash is ".dulo/trash". Every rule here is lexical: nothing
// on the disk is consulted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brivet {

namespace fs = std::filesystem;

inline constexpr std::string_view kDataFolderName = ".dulo";
inline constexpr std::string_view kTrashFolderName = "trash";
inline constexpr std::string_view kAlbumsFileName = "albums.json";

// Whether a path names a clip: its extension is "mp4" in any ASCII case.
bool is_clip_file(const fs::path& path);

// The clip's stem (its file name without the last extension) as UTF-8 text,
// ill-formed bytes replaced by U+FFFD. Absent when the path has no file name.
std::optional<std::string> clip_stem_text(const fs::path& clip);

// "<parent>/.dulo/<stem><suffix>" (suffix with its dot, e.g. ".user.json").
// Absent when the path has no parent (empty or a root) or no file name. A bare
// file name has an empty parent and gives a relative path.
std::optional<fs::path> clip_side_file(const fs::path& clip, std::string_view suffix);

struct ClipMetaPaths {
    fs::path thumbnail;  // <parent>/.dulo/<stem>.jpg
    fs::path metadata;   // <parent>/.dulo/<stem>.json
};
std::optional<ClipMetaPaths> clip_meta_paths(const fs::path& clip);

// "<parent>/.dulo/<stem>.user.json".
std::optional<fs::path> user_meta_path(const fs::path& clip);
// "<parent>/.dulo/<stem>.url".
std::optional<fs::path> upload_marker_path(const fs::path& clip);

// The longest ending a clip's stem takes among its side files.
inline constexpr std::string_view kLongestSideFileEnding = ".user.json";

// The name a clip gets where its first choice may be taken: "<stem><ext>" for
// n = 1, else "<stem> (n)<ext>" (ext with its dot). The stem is cut between
// characters so that the clip and each of its side files stay within a file
// name's limit.
std::string numbered_clip_name(std::string_view stem, unsigned n, std::string_view ext = ".mp4");

// "<folder>/.dulo" and "<folder>/.dulo/trash".
fs::path data_folder(const fs::path& folder);
fs::path trash_folder(const fs::path& clip_folder);

}  // namespace brivet
