// Cue files in the data folder's "cues" folder and their playback. A file
// already there is played as it is, so a user may put their own sound in its
// place; a missing one is synthesised first.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "platform/cue_player.hpp"
#include "sound/cue_sound.hpp"

namespace brivet {

namespace fs = std::filesystem;

// The cue's file, synthesised and written (atomically) when missing.
Result<fs::path> ensure_cue_file(const fs::path& cues_folder, CueSound cue);

// Plays a cue on a short-lived thread of its own; returns at once and never
// reports a failure (it is logged at DEBUG).
void play_cue(platform::CuePlayer& player, const fs::path& cues_folder, CueSound cue);

// The cue a notice kind plays: "error" the error cue, "saving" the configured
// clip sound (read afresh; bloom when the settings cannot be read), other
// kinds none.
void play_cue_for_notice(platform::CuePlayer& player, const fs::path& cues_folder, const std::string& kind,
                         const std::function<Result<std::string>()>& read_clip_sound);

}  // namespace brivet
