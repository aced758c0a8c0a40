#include "main/recorder_startup.hpp"

#include "base/log.hpp"

namespace brivet {

Result<RecorderStart> start_recorder(const Config& config, Receiver<std::string> hotkey_changes,
                                     std::shared_ptr<SharedHotkeyStatus> hotkey) {
    (void)config;
    (void)hotkey_changes;
    (void)hotkey;
    // Interim until capture_thread_main lands: start-up goes on without a recorder.
    log::warn("brivet", "recording is unavailable in this build");
    return RecorderStart{};
}

void start_save_worker(RecorderStart& start, AppHandle& app) {
    (void)start;
    (void)app;
}

}  // namespace brivet
