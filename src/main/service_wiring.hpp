// Connects the areas that meet only through AppState: what recording asks of
// game detection (the window in front for a clip's name, the game for the
// status, the current-game slot for the notices) and of cloud storage
// (whether uploading is set up, for the status). Start-up and the headless
// tool call it once detection is in place; without detection only the cloud
// question is connected.
#pragma once

#include "main/app_state.hpp"

namespace brivet {

void connect_recording_services(AppState& state);

}  // namespace brivet
