// Sound capture through a PulseAudio (or PipeWire-Pulse) server.
#pragma once

#include <memory>

#include "platform/audio_source.hpp"
#include "platform/process_table.hpp"

namespace brivet::platform {

// `processes` tells which processes descend from an application's root, for
// the process-tree target.
std::unique_ptr<AudioSource> make_pulse_audio_source(std::shared_ptr<ProcessTable> processes);

}  // namespace brivet::platform
