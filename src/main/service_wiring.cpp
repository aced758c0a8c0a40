#include "main/service_wiring.hpp"

#include "detect/detection.hpp"

namespace brivet {

void connect_detection_to_recording(AppState& state) {
    std::shared_ptr<detect::Detection> detection = state.detection;
    if (!detection) return;
    state.recording->foreground = std::shared_ptr<ForegroundInfo>(detection->foreground_info());
    state.recording->status_game_name = [detection] { return detection->status_game_name(); };
    state.recording->current_game = [detection] { return detection->current_game().get(); };
}

}  // namespace brivet
