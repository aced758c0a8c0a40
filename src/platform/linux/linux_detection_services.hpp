// Game detection's services on a Linux desktop: EWMH windows, /proc, and
// icons from windows, desktop entries and the icon theme.
#pragma once

#include "platform/detection_services.hpp"

namespace brivet::platform {

DetectionServices make_linux_detection_services();

}  // namespace brivet::platform
