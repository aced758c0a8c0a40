/*
 * Makes sure a cue's WAV file exists in the cues folder and plays it on a detached thread.
 * play_cue_for_notice maps a notice kind to the cue it plays.
 */
#include "sound/cues.hpp"

#include <system_error>
#include <thread>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "sound/cue_synth.hpp"

namespace brivet {

Result<fs::path> ensure_cue_file(const fs::path& cues_folder, CueSound cue) {
    std::error_code ec;
    fs::create_directories(cues_folder, ec);  // a failure shows in the write below
    fs::path path = cues_folder / cue_file_name(cue);
    // An existing file is returned as it is and never regenerated; a non-regular entry of that
    // name falls through to the write.
    if (fs::is_regular_file(path, ec)) return path;
    auto written = write_file_atomic(path, wav_bytes(synthesise_cue(cue)));
    if (!written) return fail(std::move(written.error()));
    return path;
}

void play_cue(platform::CuePlayer& player, const fs::path& cues_folder, CueSound cue) {
    try {
        // The lambda copies the folder and the cue but holds the player by reference, so the
        // player must outlive the detached thread.
        start_named_thread("cue-play", [&player, folder = cues_folder, cue] {
            auto path = ensure_cue_file(folder, cue);
            if (!path) {
                log::debug("brivet::sound", "cue not played: {:#}", path.error());
                return;
            }
            player.play_file(*path);
        }).detach();
    } catch (const std::system_error& e) {
        log::debug("brivet::sound", "cue not played: could not start a thread: {}", e.what());
    }
}

void play_cue_for_notice(platform::CuePlayer& player, const fs::path& cues_folder, const std::string& kind,
                         const std::function<Result<std::string>()>& read_clip_sound) {
    if (kind == "error") {
        play_cue(player, cues_folder, CueSound::error);
    } else if (kind == "saving") {
        // Without a reader, or when the read fails, bloom is played; an unknown name also becomes
        // bloom in cue_from_name.
        auto name = read_clip_sound ? read_clip_sound() : Result<std::string>(std::string("bloom"));
        play_cue(player, cues_folder, cue_from_name(name ? *name : std::string("bloom")));
    }
}

}  // namespace brivet
