// The tray icon and its menu: open the main window, save a clip at once, quit.
#pragma once

#include <functional>
#include <string>

#include "base/error.hpp"
#include "platform/tray_host.hpp"
#include "platform/window_host.hpp"

namespace brivet {

class AppHandle;

struct TrayActions {
    platform::WindowHost& windows;
    AppHandle& app;
    // Saves a clip of the replay buffer on the calling thread; the clip's path.
    std::function<Result<std::string>()> save_clip;
    std::string png_icon;  // the program's window icon
    // Makes the main window anew after it was closed (not hidden); false
    // when it cannot. Empty: a closed main window stays closed.
    std::function<bool()> reopen_main = {};
};

// The spec handed to the tray host (items, texts, handlers).
platform::TraySpec tray_spec(TrayActions actions);
Result<void> create_tray(platform::TrayHost& host, TrayActions actions);

// Shows, restores and focuses the main window, making it anew with
// `reopen` when it was closed; each step is tried even when the one before
// failed.
void show_main_window(platform::WindowHost& windows, const std::function<bool()>& reopen = {});

void on_tray_menu(TrayActions& actions, const std::string& item_id);
void on_tray_icon(platform::WindowHost& windows, const platform::TrayIconEvent& event,
                  const std::function<bool()>& reopen = {});

}  // namespace brivet
