// The audio probe: captures a few well-known applications, the desktop and
// the microphone, and prints each track's level once a second.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "platform/audio_source.hpp"
#include "platform/process_table.hpp"

namespace brivet::probe {

struct ProbeEnv {
    platform::ProcessTable& processes;
    std::shared_ptr<platform::AudioSource> audio;
    std::FILE* out;
    // Waits one second between rows.
    std::function<void()> sleep_one_second;
    unsigned rows = 20;
};

// Runs the probe; an error only when the process snapshot fails.
Result<void> run_probe(ProbeEnv env);

// "Error: {message}", then when there are causes an empty line, "Caused by:"
// and each cause indented on its own line.
std::string error_report(const Error& e);

}  // namespace brivet::probe
