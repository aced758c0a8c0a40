/*
 * Builds the desktop side of the program and then hands control to the GTK shell's event loop. The
 * shell, the DesktopApp handle, the command table and its Dispatcher, and the close-to-tray policy
 * are all locals of run_desktop_shell, and the hooks and callbacks capture them by reference. That
 * is sound only because shell.run does not return while the program runs. Page calls become
 * ipc::Invocation values for the dispatcher. The setup hook, which runs inside shell.run, starts
 * the save worker and the clip indexer, then the overlay, the game watcher and the tray, and
 * finally shows the main window.
 */
#include "main/app_setup.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/utf8_lossy.hpp"
#include "config/data_folder.hpp"
#include "detect/detection.hpp"
#include "library/indexing.hpp"
#include "main/clip_saving.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "main/restart.hpp"
#include "main/save_config_hooks.hpp"
#include "platform/linux/autostart_xdg.hpp"
#include "platform/linux/cue_player_paplay.hpp"
#include "platform/linux/desktop_shell_gtk.hpp"
#include "platform/linux/opener_xdg.hpp"
#include "shell/asset_scope.hpp"
#include "shell/close_to_tray.hpp"
#include "shell/desktop_app.hpp"
#include "shell/embedded_files.hpp"
#include "shell/tray_menu.hpp"
#include "shell/window_specs.hpp"
#include "sound/cues.hpp"

namespace brivet {

namespace {

// Reloads the settings file on every call, so a clip sound changed in Settings applies to the next
// cue without a restart. A load failure is passed on as the error.
Result<std::string> configured_clip_sound() {
    auto config = load_config(prepare_settings_file());
    if (!config) return fail(std::move(config.error()));
    return config->clip_sound;
}

// A failure here is only logged, and start-up continues without an overlay.
void create_overlay(platform::DesktopShell& shell) {
    auto made = shell.create_window(overlay_window_spec());
    if (!made) {
        log::warn("brivet", "overlay unavailable: {:#}", made.error().context("could not create the overlay window"));
        return;
    }
    (void)shell.window_op(overlay_window_spec().label, platform::WindowOp::ignore_cursor_events);
}

// The tray's save runs on the event loop and blocks it until the clip is written.
Result<std::string> save_from_tray(AppState& state) {
    auto saved = save_clip(state);
    if (!saved) return fail(std::move(saved.error()));
    // The conversion is lossy, so a clip path that is not valid UTF-8 still yields text for the
    // tray.
    return utf8_lossy(saved->native());
}

ipc::Invocation invocation_of(const platform::PageCall& call) {
    ipc::Invocation inv;
    inv.name = call.command;
    inv.window = call.window;
    inv.bytes_payload = call.bytes_payload;
    // Parses without throwing. Malformed text, or JSON that is not an object such as "[1,2]",
    // leaves inv.args at its default.
    auto args = Json::parse(call.args_json, nullptr, false);
    if (!args.is_discarded() && args.is_object()) inv.args = std::move(args);
    return inv;
}

}  // namespace

Result<int> run_desktop_shell(DesktopStart start) {
    // These live until the process ends: the event loop below never returns
    // to this frame while the program runs.
    XdgOpener opener;
    PaplayCuePlayer cue_player;
    // A missing embedded icon gives an empty string rather than a failure.
    std::string icon = read_embedded("icon:32x32.png").value_or("");

    platform::PageSource pages;
    pages.read_page = [](std::string_view key) { return read_embedded(key); };
    pages.page_media_type = [](std::string_view key) { return page_media_type(key); };
    // The live clip folder follows settings saves, so the scope is made afresh
    // for every request.
    pages.asset_file = [live = start.state->live](std::string_view encoded) {
        return asset_file_for(encoded, desktop_asset_scope(data_dir(), live->clip_dir()));
    };
    // The shell receives a pointer to opener, which lives in this frame.
    auto made = make_gtk_desktop_shell(GtkShellOptions{icon, std::move(pages), &opener});
    // Returning here happens before any thread, hook or window has been started.
    if (!made) return fail(std::move(made.error()).context("the desktop shell failed to start"));
    platform::DesktopShell& shell = **made;

    platform::InstanceLock& instance = *start.instance;
    // The handle is shared because the save worker and the detached indexing thread each keep a
    // copy of it.
    auto app_handle = std::make_shared<DesktopApp>(
        shell, opener, cue_player,
        [&cue_player](const std::string& kind) {
            // Each notice kind plays a cue from the cues folder under the data folder, using the
            // clip sound as configured at that moment.
            play_cue_for_notice(cue_player, data_dir() / "cues", kind, configured_clip_sound);
        },
        [&instance, argv = start.argv] { restart_process(instance, argv); });
    DesktopApp& app = *app_handle;

    AppState& state = *start.state;
    // Fills the state's save-config hooks before the dispatcher exists, so no command can run
    // save_config without them.
    install_save_config_hooks(state, std::make_shared<XdgAutostart>());

    CommandTable table;
    register_all_commands(table);
    Dispatcher dispatcher(table, state, app);
    CloseToTray close_to_tray(start.config.minimize_to_tray);

    // A main window closed for good (minimize to tray off) is made anew when
    // the tray or a second launch asks for it.
    auto reopen_main = [&shell] {
        auto made = shell.create_window(main_window_spec());
        if (!made) log::warn("brivet", "could not open the main window again: {:#}", made.error());
        return made.has_value();
    };
    // The callback only posts the show to the event loop and answers true at once. The window work
    // itself runs later on the loop.
    auto served = instance.serve_show_requests([&shell, reopen_main] {
        shell.post([&shell, reopen_main] { show_main_window(shell, reopen_main); });
        return true;
    });
    // Failure is only logged, and this copy keeps running.
    if (!served) log::warn("brivet::instance", "later copies cannot reach this one: {:#}", served.error());

    platform::ShellHooks hooks;
    hooks.on_call = [&dispatcher](const platform::PageCall& call, platform::PageReply reply) {
        // The reply is moved into the completion. A success answers reply(true, payload), and a
        // failure answers reply(false, error).
        return dispatcher.invoke_handler(invocation_of(call), [reply = std::move(reply)](ipc::Answer answer) {
            if (answer) {
                reply(true, std::move(*answer));
            } else {
                reply(false, std::move(answer.error()));
            }
        });
    };
    hooks.on_close_requested = [&](const std::string& label) { return close_to_tray.on_close_requested(shell, label); };
    // If either thread cannot be spawned, fatal_stop is called. A tray failure becomes the setup
    // hook's error.
    hooks.setup = [&]() -> Result<void> {
        try {
            // The worker is given write_clip rather than save_clip, so the metadata and thumbnail
            // are left to the worker itself.
            start_save_worker(start.recording, app_handle, state.recording,
                              [&state](const Recorder&) { return write_clip(state); });
            // A page may have listed a clip between its metadata and its
            // thumbnail; the event has it list again.
            start_named_thread("clip-index", [dir = read_clip_dir(state), app_handle] {
                index_thread_main(dir, [app_handle](const std::filesystem::path& clip) {
                    app_handle->emit_event(PageEvent::clip_indexed, OrderedJson(utf8_lossy(clip.native())));
                });
            }).detach();
        } catch (const std::system_error&) {
            fatal_stop("failed to spawn thread");
        }
        create_overlay(shell);
        try {
            // The game watcher starts only when detection exists.
            if (state.detection) detect::start_game_watcher(state.detection, app, state.settings_path);
        } catch (const std::system_error&) {
            fatal_stop("failed to spawn thread");
        }
        auto tray =
            create_tray(shell, TrayActions{shell, app, [&state] { return save_from_tray(state); }, icon, reopen_main});
        if (!tray) return tray;
        // The main window is shown only when a window labelled main exists.
        if (shell.has_window("main")) (void)shell.window_op("main", platform::WindowOp::show);
        return {};
    };
    return shell.run(std::move(hooks), start.declared);
}

}  // namespace brivet
