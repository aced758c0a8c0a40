// The recorder's start-up facts and handles, as the rest of the program sees
// them: what a save and the status need (the save's own view of them is
// ReplaySource, one level down).
#pragma once

#include <memory>

#include "pipeline/capture_end.hpp"
#include "pipeline/paused_flag.hpp"
#include "save/replay_source.hpp"

namespace brivet {

struct Recorder : ReplaySource {
    // Set when the screen capture stopped for good and recording with it.
    std::shared_ptr<CaptureEnd> capture_end = std::make_shared<CaptureEnd>();
    // Set while the user has paused capture.
    std::shared_ptr<PausedFlag> paused = std::make_shared<PausedFlag>();
};

}  // namespace brivet
