// Saving a clip, whoever asks: the page's save_clip, the tray and the hotkey's
// save worker all come here. A clip is named after the window in front when
// detection knows one, and the storage figures are refreshed once it is
// written.
#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "main/app_state.hpp"
#include "save/save_replay.hpp"

namespace brivet {

// Writes a clip of the running recorder, without its metadata and thumbnail
// (the save worker writes those after telling the user). Fails with "the
// recorder is not running" where none runs.
Result<SavedClip> write_clip(AppState& state);

// Writes a clip, then its metadata and thumbnail; answers its path.
Result<std::filesystem::path> save_clip(AppState& state);

}  // namespace brivet
