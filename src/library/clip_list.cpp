/*
 * Builds ClipInfo records from the disk and turns them into JSON text. list_folder walks one
 * folder's top level, keeps the entries is_clip_file accepts, fills each from entry_info plus a
 * side-file callback, then sorts newest first. The clip folder's side files are found through
 * clip_meta_paths and the upload marker reader, while the trash reads "<name>.jpg", "<name>.json"
 * and "<name>.user.json" beside each clip. Nothing is cached. clip_list_json fails the whole array
 * on the first path that is not UTF-8, and drop_unnamed_clips can remove clips with non-UTF-8 file
 * names beforehand.
 */
#include "library/clip_list.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "library/clip_layout.hpp"
#include "library/upload_marker_reader.hpp"

namespace brivet {
namespace {

// Both fields stay 0 when neither stat nor lstat succeeds.
struct EntryFacts {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
};

// Size and last-write time of an entry, following a link (its own facts
// when it dangles). A folder has size 0.
EntryFacts entry_facts(const fs::path& path) {
    struct stat st {};
    // stat follows a link; when that fails, as for a dangling link, lstat describes the link
    // itself; when both fail the entry gets size 0 and time 0.
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return {};
    EntryFacts f;
    f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    // A negative (pre-1970) modification time is clamped to 0, and the nanoseconds are dropped.
    f.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    return f;
}

// The error_code form turns errors such as a denied permission into "does not exist" instead of an
// exception.
bool exists_following_links(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// An unreadable file and text that parse_clip_meta refuses both give no meta; the error itself is
// dropped.
std::optional<ClipMeta> read_clip_meta_file(const fs::path& p) {
    auto text = read_file(p);
    if (!text) return std::nullopt;
    auto meta = parse_clip_meta(*text);
    if (!meta) return std::nullopt;
    return std::move(*meta);
}

// Falls back to a default UserMeta, so a broken user file never keeps the clip out of the list.
UserMeta read_user_meta_file(const fs::path& p) {
    auto text = read_file(p);
    if (!text) return {};
    auto meta = parse_user_meta(*text);
    return meta ? std::move(*meta) : UserMeta{};
}

ClipInfo entry_info(const fs::path& path) {
    ClipInfo c;
    c.path = path;
    // A stem that clip_stem_text cannot give as text leaves the name empty.
    c.name = clip_stem_text(path).value_or("");
    auto facts = entry_facts(path);
    c.size_bytes = facts.size;
    c.modified = facts.modified;
    return c;
}

template <class Fill>
std::vector<ClipInfo> list_folder(const fs::path& folder, Fill fill) {
    std::vector<ClipInfo> clips;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list rather than an exception.
    fs::directory_iterator it(folder, ec);
    if (ec) return clips;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        // An error while iterating ends the listing; the clips found so far are still sorted and
        // returned.
        if (ec) break;
        const fs::path& p = it->path();
        if (!is_clip_file(p)) continue;
        ClipInfo c = entry_info(p);
        fill(c);
        clips.push_back(std::move(c));
    }
    // stable_sort keeps the directory order among equal times: clips modified at 100, 200 and 100
    // come out as the 200 clip, then the two 100 clips in the order they were met.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const ClipInfo& a, const ClipInfo& b) { return a.modified > b.modified; });
    return clips;
}

void fill_side_fields(ClipInfo& c) {
    // When clip_meta_paths gives no location, thumbnail and meta stay unset, but the upload marker
    // and user meta are still read.
    if (auto paths = clip_meta_paths(c.path)) {
        if (exists_following_links(paths->thumbnail)) c.thumbnail = paths->thumbnail;
        c.meta = read_clip_meta_file(paths->metadata);
    }
    c.uploaded_url = read_upload_marker(c.path);
    c.user = read_user_meta(c.path);
}

OrderedJson optional_path_json(const std::optional<fs::path>& p) {
    return p ? OrderedJson(p->string()) : OrderedJson(nullptr);
}

}  // namespace

ClipInfo read_clip_info(const fs::path& path) {
    ClipInfo c = entry_info(path);
    fill_side_fields(c);
    return c;
}

std::vector<ClipInfo> list_clip_files(const fs::path& folder) { return list_folder(folder, fill_side_fields); }

std::vector<ClipInfo> list_trash_clips(const fs::path& clip_folder) {
    fs::path trash = trash_folder(clip_folder);
    return list_folder(trash, [&](ClipInfo& c) {
        fs::path thumb = trash / (c.name + ".jpg");
        if (exists_following_links(thumb)) c.thumbnail = thumb;
        c.meta = read_clip_meta_file(trash / (c.name + ".json"));
        c.user = read_user_meta_file(trash / (c.name + ".user.json"));
    });
}

// Lists the folder and reads every clip's side files just to add up the sizes; folder entries add
// 0.
std::uint64_t clip_folder_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& c : list_clip_files(folder)) total += c.size_bytes;
    return total;
}

Result<OrderedJson> clip_info_to_json(const ClipInfo& clip) {
    // Only the path and the thumbnail are checked; name, meta and user text are written as they
    // are.
    if (!is_valid_utf8(clip.path.native()) || (clip.thumbnail && !is_valid_utf8(clip.thumbnail->native()))) {
        return fail("path contains invalid UTF-8 characters");
    }
    OrderedJson j = OrderedJson::object();
    j["path"] = clip.path.string();
    j["name"] = clip.name;
    j["size_bytes"] = clip.size_bytes;
    j["modified"] = clip.modified;
    j["thumbnail"] = optional_path_json(clip.thumbnail);
    j["meta"] = clip.meta ? clip_meta_to_json(*clip.meta) : OrderedJson(nullptr);
    j["uploaded_url"] = clip.uploaded_url ? OrderedJson(*clip.uploaded_url) : OrderedJson(nullptr);
    j["user"] = user_meta_to_json(clip.user);
    return j;
}

std::vector<ClipInfo> drop_unnamed_clips(std::vector<ClipInfo> clips) {
    std::vector<ClipInfo> kept;
    kept.reserve(clips.size());
    for (auto& c : clips) {
        // Only the file name is tested, so a clip under a non-UTF-8 parent folder is kept and
        // later fails in clip_info_to_json.
        if (!is_valid_utf8(c.path.filename().native())) {
            // The lossy form keeps the log line itself valid text.
            log::warn("brivet", "skipping {}: its name is not valid UTF-8", utf8_lossy_by_sequence(c.path.native()));
            continue;
        }
        kept.push_back(std::move(c));
    }
    return kept;
}

Result<std::string> clip_list_json(const std::vector<ClipInfo>& clips) {
    OrderedJson arr = OrderedJson::array();
    for (const auto& c : clips) {
        auto j = clip_info_to_json(c);
        // The first clip that fails aborts the listing; no partial array is returned.
        if (!j) return fail(std::move(j.error()));
        arr.push_back(std::move(*j));
    }
    return to_json_text(arr);
}

}  // namespace brivet
