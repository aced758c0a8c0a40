// The cloud commands: upload, list, play, download and delete clips in the
// bucket, and test cloud settings the page is editing.
#include "base/unicode_text.hpp"
#include "cloud/cloud_actions.hpp"
#include "cloud/storage.hpp"
#include "config/json_form.hpp"
#include "config/secret.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"

namespace brivet {

namespace {

namespace fs = std::filesystem;

// The function holds state by reference and reads the live cloud settings each time it is called.
// It must not outlive the command.
std::function<CloudConfig()> cloud_in_force(const AppState& state) {
    return [&state] { return state.live->cloud(); };
}

// Success answers the text as a JSON string, and failure answers a rejection carrying the error.
ipc::Answer answer_text(const Result<std::string>& r) { return r ? ipc::ipc_json_string(*r) : ipc::reject(r.error()); }

ipc::Answer upload_clip(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    // The upload receives the way to read the settings rather than a copy, so it sees the settings
    // in force when it reads them.
    return answer_text(cloud::upload_clip(fs::path(path), cloud_in_force(ctx.state)));
}

ipc::Answer cloud_list(CommandContext& ctx, const ipc::Args&) {
    // Each of these commands takes a copy of the live cloud settings at its start.
    auto objects = cloud::list_objects(ctx.state.live->cloud());
    if (!objects) return ipc::reject(objects.error());
    return ipc::answer_array(*objects, cloud::cloud_object_to_json);
}

ipc::Answer cloud_delete(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(key, args.text("key"));
    auto done = cloud::delete_object(ctx.state.live->cloud(), key);
    return done ? ipc::answer_null() : ipc::reject(done.error());
}

ipc::Answer cloud_download(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(key, args.text("key"));
    const fs::path clip_dir = read_clip_dir(ctx.state);
    // The download lands in the live clip folder as read at the start of this command.
    auto path = cloud::download_clip(ctx.state.live->cloud(), key, clip_dir);
    if (!path) return ipc::reject(path.error());
    // The path is converted sequence by sequence, so invalid UTF-8 still yields a string.
    return ipc::ipc_json_string(utf8_lossy_by_sequence(path->native()));
}

ipc::Answer cloud_test(CommandContext& ctx, const ipc::Args& args) {
    // The whole settings record from the page is decoded, but only its cloud part is tested.
    BRIVET_ARG(config, args.record<Config>("config", config_from_json));
    // The page shows a stored secret as a mask; test with the real one.
    restore_masked_secret(config.cloud, ctx.state.live->cloud());
    return answer_text(cloud::test_connection(config.cloud));
}

ipc::Answer cloud_play_url(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(key, args.text("key"));
    return answer_text(cloud::play_url(ctx.state.live->cloud(), key));
}

ipc::Answer cloud_play_url_for_clip(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    // The settings are copied once, so the URL is built from a single consistent snapshot.
    const CloudConfig cfg = ctx.state.live->cloud();
    return answer_text(cloud::play_url_for_clip(cfg, fs::path(path)));
}

}  // namespace

// Every cloud command runs on the long-job pool.
void register_cloud_commands(CommandTable& table) {
    table.add({"upload_clip", Mode::long_job, upload_clip});
    table.add({"cloud_list", Mode::long_job, cloud_list});
    table.add({"cloud_delete", Mode::long_job, cloud_delete});
    table.add({"cloud_download", Mode::long_job, cloud_download});
    table.add({"cloud_test", Mode::long_job, cloud_test});
    table.add({"cloud_play_url", Mode::long_job, cloud_play_url});
    table.add({"cloud_play_url_for_clip", Mode::long_job, cloud_play_url_for_clip});
}

}  // namespace brivet
