// Starting the recorder thread "capture" and waiting for its start-up reply,
// and the save worker that takes its save requests.
#pragma once

#include <memory>
#include <string>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "config/config.hpp"
#include "pipeline/hotkey_status.hpp"
#include "pipeline/recorder.hpp"
#include "pipeline/recorder_thread.hpp"
#include "pipeline/recording_services.hpp"
#include "pipeline/save_worker.hpp"
#include "shell/app_handle.hpp"

namespace brivet {

struct RecorderStart {
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Receiver<SaveRequest>> save_requests;  // handed to the save worker
};

// Fails with "could not spawn capture thread", "capture thread died during
// startup" or "could not start capture: {}".
Result<RecorderStart> start_recorder(const Config& config, Receiver<std::string> hotkey_changes,
                                     std::shared_ptr<SharedHotkeyStatus> hotkey);

// Throws std::system_error when the thread cannot be started. `save` writes
// each clip the hotkey asks for.
void start_save_worker(RecorderStart& start, std::shared_ptr<AppHandle> app,
                       std::shared_ptr<RecordingServices> services, SaveClip save);

}  // namespace brivet
