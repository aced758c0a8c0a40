// The tray icon through Ayatana AppIndicator (StatusNotifierItem), which falls
// back to an XEmbed icon where no watcher runs. AppIndicator offers no
// separate left click: the menu's first item opens the window.
#pragma once

#include "platform/tray_host.hpp"

namespace brivet {

Result<void> create_indicator_tray(const platform::TraySpec& spec);

}  // namespace brivet
