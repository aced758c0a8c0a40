// The desktop shell on GTK 3 and WebKitGTK: the GTK main loop on the main
// thread, one web view per window, the bridge, and the tray. Window requests
// from other threads are carried to the loop in order; focus and maximised
// state are mirrored from GTK's signals so they can be read from any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop_shell.hpp"
#include "platform/opener.hpp"
#include "platform/page_source.hpp"

namespace brivet {

struct GtkShellOptions {
    std::string window_icon_png;         // the icon of every window
    platform::PageSource pages;          // the embedded pages and the asset scope
    platform::Opener* opener = nullptr;  // opens web links clicked in a page
};

// Initialises GTK; fails without a display.
Result<std::unique_ptr<platform::DesktopShell>> make_gtk_desktop_shell(GtkShellOptions options);

}  // namespace brivet
