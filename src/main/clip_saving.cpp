/*
 * Routes every clip save through write_clip, which picks the foreground info and clears the cached
 * storage figures once a clip is written. save_clip then indexes the clip and answers its path.
 */
#include "main/clip_saving.hpp"

#include "pipeline/recorder.hpp"

namespace brivet {

Result<SavedClip> write_clip(AppState& state) {
    if (!state.recorder) return fail("the recorder is not running");
    NoForegroundInfo nothing;
    // Without recording services or a foreground source, a local NoForegroundInfo is used. It
    // lives only for this call.
    ForegroundInfo& foreground = state.recording && state.recording->foreground ? *state.recording->foreground
                                                                                : static_cast<ForegroundInfo&>(nothing);
    auto saved = write_replay_clip(*state.recorder, foreground);
    // A failed write leaves the storage figures untouched.
    if (!saved) return saved;
    state.storage_changed();
    return saved;
}

Result<std::filesystem::path> save_clip(AppState& state) {
    auto saved = write_clip(state);
    if (!saved) return fail(std::move(saved.error()));
    index_saved_clip(*saved);
    return saved->path;
}

}  // namespace brivet
