#include "library/trash.hpp"

#include <cerrno>
#include <optional>
#include <vector>

#include "base/file_move.hpp"
#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "library/clip_layout.hpp"
#include "library/clip_list.hpp"

namespace brivet {
namespace {

// Moves source into folder under the first free numbered name and answers
// that name's stem; nullopt when the source is gone (nothing moved).
Result<std::optional<std::string>> move_to_free_name(const fs::path& source, const fs::path& folder,
                                                     const std::string& base) {
    for (unsigned n = 1;; ++n) {
        fs::path target = folder / numbered_clip_name(base, n);
        auto moved = move_file_no_replace(source, target);
        if (!moved) return fail(std::move(moved.error()));
        switch (*moved) {
            case MoveOutcome::moved:
                return std::optional(target.stem().string());
            case MoveOutcome::target_taken:
                continue;
            case MoveOutcome::source_missing:
                return std::optional<std::string>();
        }
    }
}

// Side files follow their clip; a failure leaves one where it was. The
// clip's new name was claimed without replacing anything, so a file already
// at a side file's target belongs to no clip.
void move_side_file(const std::optional<fs::path>& source, const fs::path& target) {
    if (source) (void)move_file_replacing(*source, target);
}

// Removes a folder with everything in it, going on past entries that cannot
// be removed (they and their folder stay).
void remove_all_continuing(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const auto& e : entries) {
        if (fs::is_directory(fs::symlink_status(e, ec))) {
            remove_all_continuing(e);
        } else {
            fs::remove(e, ec);
        }
    }
    fs::remove(folder, ec);
}

}  // namespace

Result<void> check_trash_name(const std::string& name) {
    if (!is_plain_file_name(name)) return failf("{} is not a trash entry name", name);
    return {};
}

Result<std::string> move_clip_to_trash(const fs::path& clip) {
    if (clip.empty() || clip == clip.root_path()) return fail("clip path has no parent");
    fs::path trash = trash_folder(clip.parent_path());
    std::error_code ec;
    fs::create_directories(trash, ec);
    if (ec) return fail(Error::os(ec.value()).context("could not create the trash folder"));

    std::string stem = clip_stem_text(clip).value_or("clip");
    auto moved = move_to_free_name(clip, trash, stem);
    // A clip that is not there was not moved: the page must not offer an
    // undo, nor retention count it.
    if (moved && !*moved) moved = fail(Error::os(ENOENT));
    if (!moved)
        return fail(std::move(moved.error()).context(fmt::format("could not move {} to the trash", display(clip))));
    const std::string* name = &**moved;

    if (auto meta = clip_meta_paths(clip)) {
        move_side_file(meta->thumbnail, trash / (*name + ".jpg"));
        move_side_file(meta->metadata, trash / (*name + ".json"));
    }
    move_side_file(user_meta_path(clip), trash / (*name + ".user.json"));
    // A trashed clip no longer counts as uploaded, also after a restore.
    if (auto marker = upload_marker_path(clip)) fs::remove(*marker, ec);
    return *name;
}

Result<fs::path> restore_from_trash(const fs::path& clip_folder, const std::string& name) {
    if (auto ok = check_trash_name(name); !ok) return fail(std::move(ok.error()));
    fs::path trash = trash_folder(clip_folder);
    fs::path source = trash / (name + ".mp4");
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return failf("{} is no longer in the trash", name);

    auto moved = move_to_free_name(source, clip_folder, name);
    if (!moved) return fail(std::move(moved.error()));
    // Gone between the check and the move (purged or restored meanwhile).
    if (!*moved) return failf("{} is no longer in the trash", name);
    const std::string* stem = &**moved;
    fs::path data = data_folder(clip_folder);
    fs::create_directories(data, ec);
    for (const char* suffix : {".jpg", ".json", ".user.json"}) {
        move_side_file(trash / (name + suffix), data / (*stem + suffix));
    }
    return clip_folder / (*stem + ".mp4");
}

Result<std::uint64_t> purge_trash_entries(const fs::path& clip_folder, const std::optional<std::string>& name) {
    fs::path trash = trash_folder(clip_folder);
    std::error_code ec;
    if (name) {
        if (auto ok = check_trash_name(*name); !ok) return fail(std::move(ok.error()));
        bool removed = fs::remove(trash / (*name + ".mp4"), ec) && !ec;
        for (const char* suffix : {".jpg", ".json", ".user.json"}) fs::remove(trash / (*name + suffix), ec);
        return removed ? 1 : 0;
    }
    std::uint64_t before = list_trash_clips(clip_folder).size();
    remove_all_continuing(trash);
    // Count what really went: entries that could not be deleted stay listed.
    std::uint64_t after = list_trash_clips(clip_folder).size();
    return before > after ? before - after : 0;
}

}  // namespace brivet
