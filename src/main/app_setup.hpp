// The desktop half of start-up: the shell with its windows, the application
// handle, the command dispatcher and the setup hook (save worker, overlay,
// game watcher, tray, main window). Runs the event loop until the process
// ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "main/app_state.hpp"
#include "main/recorder_startup.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/instance_lock.hpp"

namespace brivet {

struct DesktopStart {
    std::shared_ptr<AppState> state;
    RecorderStart recording;
    Config config;  // as loaded at start-up
    std::unique_ptr<platform::InstanceLock> instance;
    std::vector<std::string> argv;
    std::vector<platform::WindowSpec> declared;  // the application context's windows
};

// Fails (with "the desktop shell failed to start") when the shell cannot
// start; otherwise runs until the process exits.
Result<int> run_desktop_shell(DesktopStart start);

}  // namespace brivet
