/*
 * Builds the tray's spec and routes its events. tray_spec moves the actions into one shared copy
 * that both handler lambdas capture, so the callbacks and icon stay reachable after it returns.
 * Menu picks go to on_tray_menu, and a left-button release on the icon goes to on_tray_icon. Both
 * bring the main window back through show_main_window. create_tray refuses an empty icon before it
 * hands the spec to the host.
 */
#include "shell/tray_menu.hpp"

#include <memory>

#include "shell/app_handle.hpp"
#include "shell/overlay_notices.hpp"
#include "shell/save_announcer.hpp"

namespace brivet {

void show_main_window(platform::WindowHost& windows, const std::function<bool()>& reopen) {
    // Gives up only when the window is absent and either no reopen is set, reopen returns false,
    // or the window is still missing after it ran; otherwise all three steps run with their
    // results ignored.
    if (!windows.has_window(kMainWindow) && !(reopen && reopen() && windows.has_window(kMainWindow))) return;
    (void)windows.window_op(kMainWindow, platform::WindowOp::show);
    (void)windows.window_op(kMainWindow, platform::WindowOp::unminimize);
    (void)windows.window_op(kMainWindow, platform::WindowOp::focus);
}

void on_tray_menu(TrayActions& actions, const std::string& item_id) {
    if (item_id == "show") {
        show_main_window(actions.windows, actions.reopen_main);
    } else if (item_id == "clip") {
        // Saves on the event loop: windows wait until the clip is written.
        const SaveAnnouncer announce(actions.app, SaveAskedBy::tray_menu);
        announce.saving();
        auto saved = actions.save_clip();
        if (saved) {
            announce.saved(*saved);
        } else {
            announce.failed(saved.error());
        }
    } else if (item_id == "quit") {
        actions.windows.exit(0);
    }
}

void on_tray_icon(platform::WindowHost& windows, const platform::TrayIconEvent& event,
                  const std::function<bool()>& reopen) {
    if (event.kind == platform::TrayIconEvent::Kind::click && event.button == platform::TrayButton::left &&
        event.state == platform::TrayButtonState::up) {
        show_main_window(windows, reopen);
    }
}

platform::TraySpec tray_spec(TrayActions actions) {
    auto shared = std::make_shared<TrayActions>(std::move(actions));
    platform::TraySpec spec;
    spec.id = "dulo";
    spec.png_icon = shared->png_icon;
    spec.tooltip = "Brivet \u2014 capturing";
    // The item with an empty id and text sits between the clip and quit items; on_tray_menu
    // matches no branch for it, as for any unknown id.
    spec.items = {{"show", "Open Brivet"}, {"clip", "Save clip now"}, {"", ""}, {"quit", "Quit Brivet"}};
    spec.on_menu = [shared](const std::string& id) { on_tray_menu(*shared, id); };
    spec.on_icon = [shared](const platform::TrayIconEvent& e) {
        on_tray_icon(shared->windows, e, shared->reopen_main);
    };
    return spec;
}

Result<void> create_tray(platform::TrayHost& host, TrayActions actions) {
    if (actions.png_icon.empty()) {
        return fail(
            "no default window icon is embedded in the program; check the bundle icons of the application "
            "configuration");
    }
    return host.create_tray(tray_spec(std::move(actions)));
}

}  // namespace brivet
