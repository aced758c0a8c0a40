// The save worker: takes the hotkey's save requests one at a time, shows the
// "saving", "saved" or "error" notice and tells the pages the outcome.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "pipeline/recorder.hpp"
#include "pipeline/recorder_thread.hpp"
#include "pipeline/recording_services.hpp"
#include "shell/app_handle.hpp"

namespace brivet {

// "3m" from 60 s on (minutes rounded half away from zero), else whole
// seconds, at least 1 (rounded half to even): "42s".
std::string duration_label(double buffered_secs);

// Saves one clip of the recorder (save_replay by default).
using SaveClip = std::function<Result<std::filesystem::path>(const Recorder&)>;

// The thread body; returns when every sender of the channel is gone.
void save_worker_main(Receiver<SaveRequest> requests, std::shared_ptr<AppHandle> app, Recorder recorder,
                      std::shared_ptr<RecordingServices> services, SaveClip save = {});

}  // namespace brivet
