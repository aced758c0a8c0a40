/*
 * Starts the recorder thread "capture" and blocks until it replies, turning the reply into a
 * shared Recorder and a shared receiver of save requests. start_save_worker then takes that
 * RecorderStart, so it must run after start_recorder has succeeded. The hotkey service is not
 * opened here: a closure goes to the capture thread, which opens it there. A failed key grab, an
 * unreachable portal or a session without one each still leave a usable hotkey service where the
 * other side allows.
 */
#include "main/recorder_startup.hpp"

#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "capture/hotkey/hotkey_pair.hpp"
#include "config/data_folder.hpp"
#include "encode/open_encoder.hpp"
#include "pipeline/save_worker.hpp"
#include "platform/linux/portal_hotkey_service.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/pulse_audio_source.hpp"
#include "platform/linux/session_screen_source.hpp"
#include "platform/linux/x11_hotkey_service.hpp"

namespace brivet {
namespace {

// The key grab; on a Wayland session also the desktop's GlobalShortcuts
// portal where the desktop offers one, since the grab through XWayland sees
// keys only while an X11 window has the focus.
Result<std::unique_ptr<platform::HotkeyService>> open_session_hotkeys() {
    // The X11 grab is opened first on every session; it is the result itself outside Wayland and
    // the fallback on Wayland.
    auto grab = platform::make_x11_hotkey_service();
    if (!platform::is_wayland_session()) return grab;
    // Three outcomes: an error is logged and the grab is kept, a null service means the desktop
    // offers no portal and the grab is kept, and a service is paired with the grab.
    auto desktop = platform::open_portal_hotkey_service();
    if (!desktop) {
        log::error("brivet::capture::hotkey", "could not reach the desktop's shortcut portal: {:#}", desktop.error());
        return grab;
    }
    if (!*desktop) return grab;
    // A failed grab no longer ends the attempt once a portal exists: the pair is built with a null
    // grab side and only the portal.
    if (!grab) log::warn("brivet::capture::hotkey", "no key grab: {:#}", grab.error());
    std::unique_ptr<platform::HotkeyService> grab_service = grab ? std::move(*grab) : nullptr;
    return std::unique_ptr<platform::HotkeyService>(new HotkeyPair(std::move(grab_service), std::move(*desktop)));
}

}  // namespace

Result<RecorderStart> start_recorder(const Config& config, Receiver<std::string> hotkey_changes,
                                     std::shared_ptr<SharedHotkeyStatus> hotkey) {
    // One process table is shared by the audio source and the pipeline, so both see the same
    // processes.
    std::shared_ptr<platform::ProcessTable> processes = platform::make_proc_process_table();
    CaptureDevices devices{platform::make_session_screen_source(data_dir() / "screencast-restore-token"),
                           platform::make_pulse_audio_source(processes), processes,
                           [](const EncoderSettings& s) { return open_encoder(s); }};
    // Two channels: one carries the single start-up reply back to this thread, the other carries
    // save requests from the capture thread to the save worker.
    auto [startup_tx, startup_rx] = make_channel<StartupReply>();
    auto [save_tx, save_rx] = make_channel<SaveRequest>();
    RecorderThreadArgs args{
        config,        std::move(startup_tx), std::move(hotkey_changes), std::move(save_tx),
        config.hotkey, std::move(hotkey),     std::move(devices),        [] { return open_session_hotkeys(); }};
    try {
        // Creating the std::thread throws std::system_error when the thread cannot start; the
        // thread is detached and outlives this call.
        start_named_thread("capture", [args = std::move(args)]() mutable {
            capture_thread_main(std::move(args));
        }).detach();
    } catch (const std::system_error& e) {
        return fail(Error(e.what()).context("could not spawn capture thread"));
    }
    // Blocks until the capture thread answers; an empty result means the sending side went away
    // without a reply.
    auto reply = startup_rx.recv();
    if (!reply) return fail("capture thread died during startup");
    // The reply holds either failure text or the Recorder.
    if (auto* text = std::get_if<std::string>(&*reply)) return failf("could not start capture: {}", *text);
    RecorderStart start;
    start.recorder = std::make_shared<Recorder>(std::get<Recorder>(std::move(*reply)));
    start.save_requests = std::make_shared<Receiver<SaveRequest>>(std::move(save_rx));
    return start;
}

void start_save_worker(RecorderStart& start, std::shared_ptr<AppHandle> app,
                       std::shared_ptr<RecordingServices> services, SaveClip save) {
    // A screen share the desktop ends stops the recording; the user hears of
    // it, and the pages get the reason.
    start.recorder->capture_end->on_end([app](const Error& why) {
        app->show_overlay(
            {"error", "Recording stopped", "The screen share ended; saved clips are kept", "", "", "", 6000});
        app->emit_event(PageEvent::recording_stopped, OrderedJson(fmt::format("{:#}", why)));
    });
    // The lambda holds a copy of the Recorder and the shared receiver; the thread moves the
    // receiver out of that shared object, which leaves the one in start.save_requests moved-from.
    start_named_thread("save-worker", [requests = start.save_requests, app = std::move(app), recorder = *start.recorder,
                                       services = std::move(services), save = std::move(save)]() mutable {
        save_worker_main(std::move(*requests), std::move(app), std::move(recorder), std::move(services),
                         std::move(save));
    }).detach();
}

}  // namespace brivet
