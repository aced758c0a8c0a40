// The recorder's start-up facts and handles, as the rest of the program sees
// them: what a save and the status need (the save's own view of them is
// ReplaySource, one level down).
#pragma once

#include "save/replay_source.hpp"

namespace brivet {

struct Recorder : ReplaySource {};

}  // namespace brivet
