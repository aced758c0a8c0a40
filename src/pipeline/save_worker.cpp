/*
 * Runs the save worker loop: each received request snapshots the current game and the buffered
 * length for the notice, saves the recorder, then announces the outcome. On success it indexes the
 * clip and announces that too. A failed save is announced and the loop moves on to the next
 * request.
 */
#include "pipeline/save_worker.hpp"

#include <cmath>

#include "save/save_replay.hpp"
#include "shell/save_announcer.hpp"

namespace brivet {

// Examples: 90 s gives 1.5 min, rounded to "2m"; 59.6 s gives "60s"; 2.5 s gives "2s"; 0.3 s is
// raised to 1 and gives "1s".
std::string duration_label(double s) {
    if (s >= 60.0) return fmt::format("{}m", static_cast<long long>(std::round(s / 60.0)));
    return fmt::format("{}s", static_cast<long long>(std::nearbyint(std::max(s, 1.0))));
}

void save_worker_main(Receiver<SaveRequest> requests, std::shared_ptr<AppHandle> app, Recorder recorder,
                      std::shared_ptr<RecordingServices> services, SaveClip save, IndexClip index) {
    // The library indexer is used when no index function is given.
    if (!index) index = [](const SavedClip& clip) { index_saved_clip(clip); };
    while (requests.recv()) {
        // With no current_game function, the notice carries an empty CurrentGameInfo.
        const CurrentGameInfo game = services->current_game ? services->current_game() : CurrentGameInfo{};
        const SaveAnnouncer announce(*app, SaveAskedBy::hotkey,
                                     {duration_label(recorder.buffer->stats().seconds), game.game, game.icon});
        announce.saving();
        auto saved = save(recorder);
        if (!saved) {
            announce.failed(saved.error());
            continue;
        }
        // "saved" is announced before indexing, so the notice does not wait for the metadata and
        // thumbnail.
        announce.saved(saved->path);
        index(*saved);
        announce.indexed(saved->path);
    }
}

}  // namespace brivet
