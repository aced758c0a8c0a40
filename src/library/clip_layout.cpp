/*
 * Builds clip and side-file paths purely from strings. Every helper first strips trailing slashes
 * and rejects file names that are empty, "." or "..". clip_side_file also needs a parent that is
 * neither empty nor a root, and joins that parent, the data folder and the stem plus a suffix. The
 * thumbnail, metadata, user-metadata and upload-marker paths are that join with fixed suffixes.
 */
#include "library/clip_layout.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/file_names.hpp"
#include "base/unicode_text.hpp"

namespace brivet {
namespace {

// The path without trailing separators (a root stays a root), so that
// "dir/a.mp4/" names the entry "a.mp4" as a path component does.
fs::path without_trailing_separators(const fs::path& p) {
    // The loop keeps at least one byte, so "/" stays "/" while "dir//" becomes "dir".
    std::string s = p.native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

std::optional<fs::path> file_name_of(const fs::path& p) {
    fs::path name = p.filename();
    // "dir/.." names its parent rather than an entry, so it is refused along with "." and an empty
    // name.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

// An empty path and a root such as "/" fail. A bare "a.mp4" passes because it is not empty and
// differs from its empty root path.
bool has_parent(const fs::path& p) { return !p.empty() && p != p.root_path(); }

}  // namespace

bool is_clip_file(const fs::path& path) {
    auto name = file_name_of(without_trailing_separators(path));
    if (!name) return false;
    std::string ext = name->extension().native();  // ".mp4", or "" for ".mp4" alone
    // Exactly four bytes with a leading dot: ".mp4" and ".Mp4" pass, while ".mp4x" and ".m4" fail.
    if (ext.size() != 4 || ext[0] != '.') return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return lower(ext[1]) == 'm' && lower(ext[2]) == 'p' && ext[3] == '4';
}

std::optional<std::string> clip_stem_text(const fs::path& clip) {
    auto name = file_name_of(without_trailing_separators(clip));
    if (!name) return std::nullopt;
    return utf8_lossy_by_sequence(name->stem().native());
}

std::optional<fs::path> clip_side_file(const fs::path& clip, std::string_view suffix) {
    fs::path p = without_trailing_separators(clip);
    if (!has_parent(p)) return std::nullopt;
    auto stem = clip_stem_text(p);
    if (!stem) return std::nullopt;
    return p.parent_path() / kDataFolderName / (*stem + std::string(suffix));
}

std::optional<ClipMetaPaths> clip_meta_paths(const fs::path& clip) {
    auto thumb = clip_side_file(clip, ".jpg");
    auto meta = clip_side_file(clip, ".json");
    // Both paths depend only on the clip path, never on the suffix, so they are present or absent
    // together.
    if (!thumb || !meta) return std::nullopt;
    return ClipMetaPaths{std::move(*thumb), std::move(*meta)};
}

std::optional<fs::path> user_meta_path(const fs::path& clip) { return clip_side_file(clip, ".user.json"); }

std::optional<fs::path> upload_marker_path(const fs::path& clip) { return clip_side_file(clip, ".url"); }

std::string numbered_clip_name(std::string_view stem, unsigned n, std::string_view ext) {
    // The number itself costs room: n = 3 adds " (3)", which is four bytes.
    const std::string number = n == 1 ? std::string() : fmt::format(" ({})", n);
    // Reserves room for the longer of the clip's extension and ".user.json" (10 bytes), so every
    // side file fits too. For n = 2 with ".mp4", that reserves 4 + 10 = 14 bytes.
    const std::size_t ending = number.size() + std::max(ext.size(), kLongestSideFileEnding.size());
    // When the ending alone reaches the limit, the stem gets no room at all instead of the
    // subtraction wrapping around.
    const std::size_t room = ending >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - ending;
    std::string name(utf8_prefix_within(stem, room));
    return name + number + std::string(ext);
}

fs::path data_folder(const fs::path& folder) { return folder / kDataFolderName; }

fs::path trash_folder(const fs::path& clip_folder) { return data_folder(clip_folder) / kTrashFolderName; }

}  // namespace brivet
