// get_status, set_paused and save_clip: the pages watch and drive the recorder.
#include "base/utf8_lossy.hpp"
#include "main/app_state.hpp"
#include "main/clip_saving.hpp"
#include "main/commands/register.hpp"
#include "pipeline/recorder.hpp"
#include "pipeline/recording_services.hpp"
#include "pipeline/status.hpp"
#include "shell/save_announcer.hpp"

namespace brivet {
namespace {

using ipc::Answer;

// Builds one status snapshot from the shared state. With no recorder, or a recorder without a
// buffer, the buffer figures and the track, encoder and stopped fields keep Status's defaults,
// while the hotkey, folder, storage and pause fields are still filled.
Status current_status(const AppState& state) {
    Status s;
    const Recorder* recorder = state.recorder.get();
    if (recorder && recorder->buffer) {
        const BufferStats stats = recorder->buffer->stats();
        s.buffered_secs = stats.seconds;
        s.buffered_mb = stats.megabytes;
    }
    const HotkeyStatus hotkey = state.hotkey->read();
    const fs::path clip_dir = read_clip_dir(state);
    // Storage figures (bytes, limit, trash count) are looked up for the folder clips currently go
    // to, together with the settings path.
    const StorageStats storage = state.storage_stats->get(clip_dir, state.settings_path);
    if (recorder) {
        for (const auto& t : recorder->tracks) s.tracks.push_back(t.name);
        s.encoder = recorder->encoder;
        // Reports stopped only when the recorder has a capture-end signal and that signal says
        // capture has ended.
        s.recording_stopped = recorder->capture_end && recorder->capture_end->ended();
    }
    s.hotkey = hotkey.hotkey;
    s.hotkey_ok = hotkey.ok;
    s.hotkey_error = hotkey.error;
    s.clip_dir = utf8_lossy(clip_dir.native());
    const RecordingServices* services = state.recording.get();
    // A missing service or callback leaves game and cloud_enabled at their defaults; a game-name
    // lookup that yields nothing gives an empty string.
    if (services && services->status_game_name) s.game = services->status_game_name().value_or("");
    if (services && services->cloud_is_configured) s.cloud_enabled = services->cloud_is_configured(state.live->cloud());
    s.storage_bytes = storage.bytes;
    s.storage_limit_bytes = storage.limit;
    s.paused = state.paused->is_set();
    s.trash_count = storage.trash;
    return s;
}

Answer get_status(CommandContext& ctx, const ipc::Args&) { return status_to_json(current_status(ctx.state)); }

Answer set_paused(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(paused, args.boolean("paused"));
    ctx.state.paused->set(paused);
    return ipc::answer_null();
}

// The announcer reports the save as started before save_clip runs. A failure is both announced and
// rejected with the error's chain. A success answers the saved path as one JSON string, with
// invalid UTF-8 replaced lossily.
Answer save_clip_command(CommandContext& ctx, const ipc::Args&) {
    const SaveAnnouncer announce(ctx.app, SaveAskedBy::page_command);
    announce.saving();
    auto saved = save_clip(ctx.state);
    if (!saved) {
        announce.failed(saved.error());
        return ipc::reject(saved.error());
    }
    announce.saved(*saved);
    return ipc::ipc_json_string(utf8_lossy(saved->native()));
}

}  // namespace

// save_clip is blocking, so it runs on the dispatcher's blocking pool; the async commands go to
// its general task pool.
void register_recording_commands(CommandTable& table) {
    table.add({"get_status", Mode::async, get_status});
    table.add({"set_paused", Mode::async, set_paused});
    table.add({"save_clip", Mode::blocking, save_clip_command});
}

}  // namespace brivet
