#include "pipeline/save_worker.hpp"

#include <cmath>

#include "base/utf8_lossy.hpp"
#include "save/save_replay.hpp"

namespace brivet {

std::string duration_label(double s) {
    if (s >= 60.0) return fmt::format("{}m", static_cast<long long>(std::round(s / 60.0)));
    return fmt::format("{}s", static_cast<long long>(std::nearbyint(std::max(s, 1.0))));
}

void save_worker_main(Receiver<SaveRequest> requests, std::shared_ptr<AppHandle> app, Recorder recorder,
                      std::shared_ptr<RecordingServices> services, SaveClip save, IndexClip index) {
    if (!index) index = [](const SavedClip& clip) { index_saved_clip(clip); };
    while (requests.recv()) {
        const CurrentGameInfo game = services->current_game ? services->current_game() : CurrentGameInfo{};
        const std::string label = duration_label(recorder.buffer->stats().seconds);
        app->show_overlay({"saving", "Clipping the last " + label, "Saving\u2026", "", game.game, game.icon, 20000});
        auto saved = save(recorder);
        if (!saved) {
            app->show_overlay({"error", "Clip failed", "Open Brivet for the reason", "", game.game, game.icon, 4000});
            app->emit_event("clip-error", OrderedJson(fmt::format("{:#}", saved.error())));
            continue;
        }
        const std::string file_name = utf8_lossy(saved->path.filename().native());
        app->show_overlay({"saved", "Clipped the last " + label, file_name, "", game.game, game.icon, 2600});
        const OrderedJson path(utf8_lossy(saved->path.native()));
        app->emit_event("clip-saved", path);
        index(*saved);
        // The pages drew the clip without its side files; now they can show them.
        app->emit_event("clip-indexed", path);
    }
}

}  // namespace brivet
