// Connects the areas that meet only through AppState: what recording asks of
// game detection (the window in front for a clip's name, the game for the
// status, the current-game slot for the notices). Start-up and the headless
// tool call it once detection is in place.
#pragma once

#include "main/app_state.hpp"

namespace brivet {

void connect_detection_to_recording(AppState& state);

}  // namespace brivet
