// The clip-processing commands: edit preparation, key frames, export, share
// compression, transcription and the Whisper set-up. Each decodes its
// arguments, runs its body in src/edit or src/compress and writes the answer.
#include "compress/share_copy.hpp"
#include "config/config.hpp"
#include "config/data_folder.hpp"
#include "edit/edit_tracks.hpp"
#include "edit/export_clip.hpp"
#include "edit/keyframes.hpp"
#include "edit/transcribe.hpp"
#include "edit/whisper_install.hpp"
#include "library/clip_meta_writer.hpp"
#include "library/probe.hpp"
#include "library/trash.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "shell/app_handle.hpp"

namespace brivet {
namespace {

using ipc::Answer;

// Answers the track names that probe_clip reports. A probe failure is passed on.
Result<std::vector<std::string>> clip_track_names(const fs::path& clip) {
    auto meta = probe_clip(clip);
    if (!meta) return fail(std::move(meta.error()));
    return std::move(meta->tracks);
}

// The transcription record of the settings file, read afresh each time.
edit::WhisperSettings whisper_settings(const fs::path& settings_path) {
    edit::WhisperSettings s;
    // Reloads the settings file on every call, so a Whisper set-up saved meanwhile is picked up.
    s.load = [settings_path]() -> Result<edit::WhisperSetup> {
        auto config = load_config(settings_path);
        if (!config) return fail(std::move(config.error()));
        const auto& t = config->transcription;
        return edit::WhisperSetup{t.whisper_bin, t.model_path, t.extra_args};
    };
    // Reads the file, sets enabled, the binary and the model, clears extra_args, and writes the
    // file back. If loading fails, nothing is written.
    s.enable = [settings_path](const std::string& bin, const std::string& model) -> Result<void> {
        auto config = load_config(settings_path);
        if (!config) return fail(std::move(config.error()));
        config->transcription.enabled = true;
        config->transcription.whisper_bin = bin;
        config->transcription.model_path = model;
        config->transcription.extra_args.clear();
        return write_config(*config, settings_path);
    };
    return s;
}

Answer prepare_edit(CommandContext&, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    // The track extraction takes clip_track_names as its way of probing the clip.
    auto tracks = edit::extract_edit_tracks(path, clip_track_names);
    if (!tracks) return ipc::reject(tracks.error());
    return ipc::answer_array(*tracks, edit::edit_audio_track_json);
}

Answer keyframes(CommandContext&, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    auto times = edit::probe_keyframes(path);
    if (!times) return ipc::reject(times.error());
    return ipc::ipc_json_keyframes(*times);
}

Answer would_stream_copy(CommandContext&, const ipc::Args& args) {
    // Answers only whether the request could be stream-copied, without exporting anything.
    BRIVET_ARG(request, args.record<edit::ExportRequest>("request", edit::read_export_request));
    return ipc::answer_bool(edit::can_stream_copy(request));
}

Answer export_clip(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(request, args.record<edit::ExportRequest>("request", edit::read_export_request));
    // The page's name lands in the clip folder, never elsewhere.
    if (auto bare = edit::check_page_output_name(request.output); !bare) return ipc::reject(bare.error());
    edit::ExportServices services;
    // The export is aimed at the live clip folder as it is read at this moment.
    services.clip_dir = read_clip_dir(ctx.state);
    // The trash name from move_clip_to_trash is dropped, and only success or failure is kept.
    services.move_clip_to_trash = [](const fs::path& clip) -> Result<void> {
        auto moved = move_clip_to_trash(clip);
        if (!moved) return fail(std::move(moved.error()));
        return {};
    };
    services.write_clip_meta_plain = [](const fs::path& clip) { return write_clip_meta_plain(clip); };
    // Holds state by reference, which stays valid because the export finishes within this command.
    services.invalidate_storage_stats = [&state = ctx.state] { state.storage_changed(); };
    auto written = edit::export_clip(request, services);
    if (!written) return ipc::reject(written.error());
    return ipc::ipc_json_string(written->string());
}

Answer prepare_share(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    BRIVET_ARG(target, args.optional_number("targetMb"));
    // The target size is optional, and the share copy is prepared under the data folder with the
    // app handle passed along.
    auto file = compress::prepare_share(path, target, data_dir(), ctx.app);
    if (!file) return ipc::reject(file.error());
    return ipc::ipc_json_string(file->string());
}

Answer transcribe_clip(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    // The settings path is copied so that the services below do not depend on ctx.
    const fs::path settings_path = ctx.state.settings_path;
    edit::TranscribeServices services;
    services.settings = whisper_settings(settings_path);
    // The installer captures a copy of the settings callbacks, so a transcription that installs
    // Whisper first uses the same load and enable steps.
    services.install = [settings = services.settings] {
        return edit::install_whisper_files(data_dir(), settings, edit::whisper_model_source());
    };
    auto text = edit::transcribe_clip(path, services);
    // The error here is passed as text through reject_text, unlike the other commands, which use
    // reject.
    if (!text) return ipc::reject_text(text.error());
    return ipc::ipc_json_string(*text);
}

Answer install_whisper(CommandContext& ctx, const ipc::Args&) {
    // Installs the Whisper files, then answers their status as JSON.
    auto status = edit::install_whisper_files(data_dir(), whisper_settings(ctx.state.settings_path),
                                              edit::whisper_model_source());
    if (!status) return ipc::reject(status.error());
    return ipc::answer_json(edit::whisper_status_json(*status));
}

}  // namespace

// All seven commands are registered on the long-job pool.
void register_edit_commands(CommandTable& table) {
    // Every body runs ffmpeg, ffprobe, Whisper or a download: the blocking pool.
    table.add({"prepare_edit", Mode::long_job, prepare_edit});
    table.add({"keyframes", Mode::long_job, keyframes});
    table.add({"would_stream_copy", Mode::long_job, would_stream_copy});
    table.add({"export_clip", Mode::long_job, export_clip});
    table.add({"prepare_share", Mode::long_job, prepare_share});
    table.add({"transcribe_clip", Mode::long_job, transcribe_clip});
    table.add({"install_whisper", Mode::long_job, install_whisper});
}

}  // namespace brivet
