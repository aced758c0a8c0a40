// The save worker: takes the hotkey's save requests one at a time and tells
// the user of each as a hotkey's save is told (shell/save_announcer.hpp): the
// "saving", "saved" or "error" notice, the outcome to the pages, and again
// when the clip's metadata and thumbnail are written.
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
#include "save/save_replay.hpp"
#include "shell/app_handle.hpp"

namespace brivet {

// "3m" from 60 s on (minutes rounded half away from zero), else whole
// seconds, at least 1 (rounded half to even): "42s".
std::string duration_label(double buffered_secs);

// Writes one clip of the recorder (the program's one save, main/clip_saving.hpp).
using SaveClip = std::function<Result<SavedClip>(const Recorder&)>;
// Writes a saved clip's metadata and thumbnail (the library's by default).
using IndexClip = std::function<void(const SavedClip&)>;

// The thread body; returns when every sender of the channel is gone. The
// "saved" notice and event come as soon as the clip is complete; its
// metadata and thumbnail follow, announced by the "clip-indexed" event.
void save_worker_main(Receiver<SaveRequest> requests, std::shared_ptr<AppHandle> app, Recorder recorder,
                      std::shared_ptr<RecordingServices> services, SaveClip save, IndexClip index = {});

}  // namespace brivet
