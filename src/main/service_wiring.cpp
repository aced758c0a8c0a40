/*
 * Fills state.recording's callbacks: the cloud check always, the detection ones only when
 * state.detection is set. Each detection lambda copies the shared pointer, so detection lives as
 * long as the callbacks.
 */
#include "main/service_wiring.hpp"

#include "cloud/endpoint.hpp"
#include "detect/detection.hpp"

namespace brivet {

void connect_recording_services(AppState& state) {
    state.recording->cloud_is_configured = [](const CloudConfig& cloud) { return cloud::cloud_is_configured(cloud); };
    std::shared_ptr<detect::Detection> detection = state.detection;
    if (!detection) return;
    state.recording->foreground = std::shared_ptr<ForegroundInfo>(detection->foreground_info());
    state.recording->status_game_name = [detection] { return detection->status_game_name(); };
    state.recording->current_game = [detection] { return detection->current_game().get(); };
}

}  // namespace brivet
