/*
 * Prepares a clip for editing by writing each of its audio tracks as a WAV file.
 * extract_edit_tracks first asks the probe for the track names, then creates the clip's folder
 * from edit_folder_for under the private temp root. It builds a single ffmpeg command with one
 * -map and output pair per track not named "Mix", and runs it only when at least one such track
 * exists.
 */
#include "edit/edit_tracks.hpp"

#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "edit/media_path.hpp"
#include "edit/tool_text.hpp"

namespace brivet::edit {

OrderedJson edit_audio_track_json(const EditAudioTrack& t) {
    OrderedJson j = OrderedJson::object();
    j["index"] = t.index;
    j["name"] = t.name;
    j["path"] = t.path.string();
    return j;
}

Result<std::filesystem::path> edit_folder_for(const std::filesystem::path& clip) {
    auto root = private_temp_root();
    if (!root) return fail(root.error());
    // A path without a file name, or a stem that converts to nothing, uses "clip". Clips with the
    // same stem in different folders share one edit folder.
    std::string stem = clip.has_filename() ? utf8_lossy_by_sequence(clip.stem().string()) : std::string("clip");
    if (stem.empty()) stem = "clip";
    return *root / "dulo-edit" / stem;
}

Result<std::vector<EditAudioTrack>> extract_edit_tracks(const std::filesystem::path& clip,
                                                        const TrackNameProbe& probe_tracks) {
    auto names = probe_tracks(clip);
    if (!names) return fail(names.error());

    auto folder = edit_folder_for(clip);
    if (!folder) return fail(std::move(folder.error()).context("could not create edit temp dir"));
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return fail(Error::os(ec.value()).context("could not create edit temp dir"));

    auto input = media_input(clip);
    std::vector<EditAudioTrack> tracks;
    Command cmd = command_for("ffmpeg");
    // When media_input fails, the absolute path fills the -i slot, but the command is then never
    // run.
    cmd.args = {"-y", "-loglevel", "error", "-i", input ? input->string() : absolute_path(clip).string()};
    for (size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        // i keeps counting over skipped tracks, so for names Mix, Game, Mic the files are
        // track1.wav and track2.wav, mapped from 0:a:1 and 0:a:2.
        if (name == "Mix") continue;
        auto wav = *folder / fmt::format("track{}.wav", i);
        cmd.args.insert(cmd.args.end(), {"-map", fmt::format("0:a:{}", i), "-c:a", "pcm_s16le", wav.string()});
        tracks.push_back({i, name, wav});
    }
    // With nothing to write, success is returned before the media_input check, so a clip with only
    // a Mix track needs no usable input.
    if (tracks.empty()) return tracks;
    if (!input) return failf("extracting audio tracks failed: {}", input.error().outermost());

    auto r = run_process(cmd);
    if (!r) return fail(os_cause(r.error(), "failed to run ffmpeg"));
    // The error carries ffmpeg's stderr as turned into a message by tool_message.
    if (!r->status.success()) return failf("extracting audio tracks failed: {}", tool_message(r->err));
    return tracks;
}

}  // namespace brivet::edit
