/*
 * Holds the page commands for the clip library: listing clips and the trash, revealing files,
 * deleting, restoring and purging, user metadata, albums, retention and file drags. Most commands
 * read the live clip folder afresh with read_clip_dir, so they follow a folder changed by a
 * settings save. Commands that change what is stored clear the cached storage figures with
 * storage_changed. The helpers at the end build retention limits from a Config, run the sweep that
 * follows a settings save, and give the retention thread its source of folder and limits.
 */
#include "main/commands/library_commands.hpp"

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "config/config.hpp"
#include "library/albums.hpp"
#include "library/clip_layout.hpp"
#include "library/clip_list.hpp"
#include "library/file_drag.hpp"
#include "library/trash.hpp"
#include "library/user_meta.hpp"
#include "platform/file_reveal.hpp"

namespace brivet {
namespace {

using ipc::Answer;
using ipc::Args;

Answer answer_listing(std::vector<ClipInfo> clips) {
    // Unnamed clips are dropped before the list is encoded. An encoding failure becomes a
    // rejection.
    auto json = clip_list_json(drop_unnamed_clips(std::move(clips)));
    if (!json) return ipc::reject(json.error());
    return std::move(*json);
}

Answer list_clips(CommandContext& ctx, const Args&) {
    fs::path folder = read_clip_dir(ctx.state);
    // A clip folder that is not valid UTF-8 is refused before any listing is made.
    if (!is_valid_utf8(folder.native())) return ipc::reject_text("path contains invalid UTF-8 characters");
    return answer_listing(list_clip_files(folder));
}

Answer list_trash(CommandContext& ctx, const Args&) {
    fs::path folder = read_clip_dir(ctx.state);
    if (!is_valid_utf8(folder.native())) return ipc::reject_text("path contains invalid UTF-8 characters");
    return answer_listing(list_trash_clips(folder));
}

Answer reveal_clip(CommandContext& ctx, const Args& args) {
    BRIVET_ARG(path, args.text("path"));
    if (!ctx.state.file_revealer) return ipc::reject_text("no file manager is available");
    if (auto r = ctx.state.file_revealer->reveal(path); !r) return ipc::reject(r.error());
    return ipc::answer_null();
}

Answer open_clip_dir(CommandContext& ctx, const Args&) {
    if (!ctx.state.file_revealer) return ipc::reject_text("no file manager is available");
    if (auto r = ctx.state.file_revealer->open_folder(read_clip_dir(ctx.state)); !r) return ipc::reject(r.error());
    return ipc::answer_null();
}

Answer delete_clip(CommandContext& ctx, const Args& args) {
    BRIVET_ARG(path, args.text("path"));
    // Only clips go to the trash: any other file a page names stays put.
    if (!is_clip_file(path)) return ipc::reject_text(fmt::format("{} is not a clip file", path));
    auto name = move_clip_to_trash(path);
    // The storage figures are cleared before the result is checked, so they are cleared even when
    // the move fails.
    ctx.state.storage_changed();
    if (!name) return ipc::reject(name.error());
    // The trash name lets the page undo exactly this deletion.
    return ipc::ipc_json_string(*name);
}

Answer restore_clip(CommandContext& ctx, const Args& args) {
    BRIVET_ARG(name, args.text("name"));
    auto restored = restore_from_trash(read_clip_dir(ctx.state), name);
    if (!restored) return ipc::reject(restored.error());
    // Here the storage figures are cleared only after a successful restore.
    ctx.state.storage_changed();
    // The restored path is converted sequence by sequence, so invalid UTF-8 still yields a string.
    return ipc::ipc_json_string(utf8_lossy_by_sequence(restored->native()));
}

Answer purge_trash(CommandContext& ctx, const Args& args) {
    // An absent name is passed on unchanged to purge_trash_entries.
    BRIVET_ARG(name, args.optional_text("name"));
    auto count = purge_trash_entries(read_clip_dir(ctx.state), name);
    // As in delete_clip, the storage figures are cleared whether or not the purge succeeded.
    ctx.state.storage_changed();
    if (!count) return ipc::reject(count.error());
    // The count is widened to a signed 64-bit integer for the answer.
    return ipc::answer_count(static_cast<std::int64_t>(*count));
}

Answer save_user_meta(CommandContext&, const Args& args) {
    BRIVET_ARG(path, args.text("path"));
    BRIVET_ARG(meta, args.record<UserMeta>("meta", user_meta_from_json));
    // Side files belong beside clips only: no page writes next to other files.
    if (!is_clip_file(path)) return ipc::reject_text(fmt::format("{} is not a clip file", path));
    if (auto r = write_user_meta(path, meta); !r) return ipc::reject(r.error());
    return ipc::answer_null();
}

Answer get_albums(CommandContext& ctx, const Args&) {
    return ipc::answer_json(albums_to_json(load_albums(read_clip_dir(ctx.state))));
}

Answer save_albums(CommandContext& ctx, const Args& args) {
    BRIVET_ARG(albums, args.record<std::vector<Album>>("albums", albums_from_json));
    // Albums are stored in the live clip folder as read at this moment.
    if (auto r = store_albums(read_clip_dir(ctx.state), albums); !r) return ipc::reject(r.error());
    return ipc::answer_null();
}

Answer run_retention(CommandContext& ctx, const Args&) {
    // The limits come from the settings file as saved, not from the page. The answer is the number
    // of clips moved to the trash.
    auto config = load_config(ctx.state.settings_path);
    if (!config) return ipc::reject(config.error());
    auto moved = run_retention_sweep(read_clip_dir(ctx.state), retention_limits_of(*config));
    return ipc::answer_count(static_cast<std::int64_t>(moved.size()));
}

Answer start_file_drag_command(CommandContext& ctx, const Args& args) {
    BRIVET_ARG(paths, args.text_array("paths"));
    // Each text becomes a path in the same order. drag_out is passed as it is, even when it is
    // null.
    std::vector<fs::path> files(paths.begin(), paths.end());
    if (auto r = start_file_drag(ctx.state.drag_out, std::move(files)); !r) return ipc::reject(r.error());
    return ipc::answer_null();
}

}  // namespace

// The reveal and open-folder commands run on the blocking pool, and the rest run on the task pool.
void register_library_commands(CommandTable& table) {
    table.add({"list_clips", Mode::async, list_clips});
    table.add({"list_trash", Mode::async, list_trash});
    table.add({"reveal_clip", Mode::blocking, reveal_clip});
    table.add({"open_clip_dir", Mode::blocking, open_clip_dir});
    table.add({"delete_clip", Mode::async, delete_clip});
    table.add({"restore_clip", Mode::async, restore_clip});
    table.add({"purge_trash", Mode::async, purge_trash});
    table.add({"save_user_meta", Mode::async, save_user_meta});
    table.add({"get_albums", Mode::async, get_albums});
    table.add({"save_albums", Mode::async, save_albums});
    table.add({"run_retention", Mode::async, run_retention});
    table.add({"start_file_drag", Mode::async, start_file_drag_command});
}

RetentionLimits retention_limits_of(const Config& config) {
    // Maps the three retention settings of a Config onto RetentionLimits.
    return retention_limits(config.storage_limit_gb, config.retention_days, config.retention_requires_upload);
}

// Its signature matches AppState's on_retention_after_save: it sweeps the folder with the new
// limits and answers the clips that were moved.
std::vector<fs::path> retention_after_save(const RetentionSweepRequest& request) {
    return run_retention_sweep(request.clip_dir, request.limits);
}

RetentionSource retention_source(fs::path settings_path, std::shared_ptr<SharedLiveSettings> live) {
    // Each call reads the clip folder from the live settings and reloads the limits from the
    // settings file. A load failure comes back as an error rather than as limits.
    return RetentionSource{[live = std::move(live)] { return live->clip_dir(); },
                           [path = std::move(settings_path)]() -> Result<RetentionLimits> {
                               auto config = load_config(path);
                               if (!config) return fail(std::move(config.error()));
                               return retention_limits_of(*config);
                           }};
}

}  // namespace brivet
