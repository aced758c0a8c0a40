// The platform services that game detection works with, made together by the
// platform layer.
#pragma once

#include <memory>

#include "platform/app_icons.hpp"
#include "platform/installed_programs.hpp"
#include "platform/process_images.hpp"
#include "platform/process_table.hpp"
#include "platform/window_system.hpp"

namespace brivet::platform {

struct DetectionServices {
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<ProcessTable> processes;
    std::shared_ptr<ProcessImages> images;
    std::shared_ptr<AppIconSource> icons;
    std::shared_ptr<InstalledPrograms> programs;  // may be absent
};

}  // namespace brivet::platform
