/*
 * Runs the body of the "capture" thread: it starts the pipeline, sends exactly one start-up reply
 * (the recorder or the error text), then opens the hotkey service and registers the configured
 * hotkey. A loop then polls every 15 ms. Each pass either applies one queued hotkey change
 * (release the old key, register the new one) or pumps key presses into save requests and picks up
 * registration outcomes the desktop reports later. Every outcome reaches the shared status through
 * set_hotkey_status, so the status always reflects the latest registration attempt.
 */
#include "pipeline/recorder_thread.hpp"

#include <chrono>
#include <thread>

#include "base/log.hpp"
#include "capture/hotkey/hotkey_parser.hpp"

namespace brivet {

// The whole HotkeyStatus is replaced in one write, built in the order hotkey, error, ok, so a
// reader never sees the key of one attempt with the error of another.
void set_hotkey_status(SharedHotkeyStatus& status, const std::string& hotkey, bool ok, const std::string& error) {
    status.write(HotkeyStatus{hotkey, error, ok});
}

namespace {

// Shared by both failure paths: text parse_hotkey rejects, and text the service itself reports as
// not understood.
void not_understood(SharedHotkeyStatus& status, const std::string& text) {
    set_hotkey_status(status, text, false, fmt::format("{} is not a shortcut Dulo understands", text));
}

// Shows the outcome of registering `text` in the status (and a failure in
// the log); true when the hotkey is registered or being registered.
bool show_registration(const std::string& text, const std::expected<void, platform::HotkeyFailure>& registered,
                       SharedHotkeyStatus& status) {
    if (registered) {
        set_hotkey_status(status, text, true, "");
        return true;
    }
    const auto& failure = registered.error();
    using Kind = platform::HotkeyFailure::Kind;
    switch (failure.kind) {
        // A pending registration counts as success so that `registered` stays true. settled()
        // later overwrites the "registering" status with the real outcome.
        case Kind::pending:
            // Until the desktop answers, as at start-up.
            set_hotkey_status(status, text, false, "registering");
            return true;
        case Kind::not_understood:
            log::error("brivet", "bad hotkey {}: {:#}", text, failure.error);
            not_understood(status, text);
            return false;
        // These two kinds leave the switch and share the log line and message below. The other
        // kinds return inside the switch.
        case Kind::taken:
        case Kind::refused:
            break;
    }
    log::error("brivet", "could not register {}: {:#}", text, failure.error);
    // The message depends on the kind: another app holding the key, or the display refusing it.
    set_hotkey_status(status, text, false,
                      failure.kind == Kind::taken
                          ? fmt::format("{} is already taken by another app. Pick a different shortcut.", text)
                          : fmt::format("{} could not be registered: the display refused it.", text));
    return false;
}

}  // namespace

bool register_hotkey(platform::HotkeyService* hotkeys, const std::string& text, SharedHotkeyStatus& status) {
    // Parsing comes before the null check, so bad text is reported as not understood even on a
    // desktop without a hotkey service.
    auto parsed = parse_hotkey(text);
    if (!parsed) {
        log::error("brivet", "bad hotkey {}: {:#}", text, parsed.error());
        not_understood(status, text);
        return false;
    }
    if (!hotkeys) {
        log::error("brivet", "could not register {}: no hotkey service on this display", text);
        set_hotkey_status(status, text, false,
                          fmt::format("{} cannot work here: this desktop lets no app grab global shortcuts.", text));
        return false;
    }
    return show_registration(text, hotkeys->register_hotkey(parsed->modifiers, parsed->key), status);
}

Result<void> unregister_hotkey(platform::HotkeyService& hotkeys) { return hotkeys.unregister_hotkey(); }

// The caller must be waiting on the startup receiver, because a failed start sends its error and
// returns without ever touching the hotkey.
void capture_thread_main(RecorderThreadArgs args, std::function<bool()> keep_running) {
    auto pipeline = start_pipeline(std::move(args.config), args.devices);
    if (!pipeline) {
        (void)args.startup.send(StartupReply(fmt::format("{:#}", pipeline.error())));
        return;
    }
    (void)args.startup.send(StartupReply(recorder_handle(**pipeline)));

    // Stays null when no opener is given or opening fails. register_hotkey then puts the "cannot
    // work here" message in the status.
    std::unique_ptr<platform::HotkeyService> hotkeys;
    if (args.open_hotkeys) {
        auto opened = args.open_hotkeys();
        if (opened) {
            hotkeys = std::move(*opened);
        } else {
            log::error("brivet", "no global hotkey: {:#}", opened.error());
        }
    }
    std::string hotkey = args.hotkey;
    bool registered = register_hotkey(hotkeys.get(), hotkey, *args.status);

    // An empty keep_running means the loop never ends.
    while (!keep_running || keep_running()) {
        // Every pending change first, in order, before any key is looked at.
        if (auto change = args.hotkey_changes.try_recv()) {
            // The old key is released only if it counted as registered or pending. An unregister
            // error is ignored, and the new key is registered anyway.
            if (registered && hotkeys) (void)unregister_hotkey(*hotkeys);
            hotkey = std::move(*change);
            registered = register_hotkey(hotkeys.get(), hotkey, *args.status);
            // Skipping the pump after a change means the whole queue of changes drains first. Only
            // the last change is left registered.
            continue;
        }
        if (hotkeys) {
            // One empty SaveRequest goes out per counted press: a pump returning 3 sends 3
            // requests.
            for (std::uint32_t presses = hotkeys->pump(); presses > 0; --presses) {
                (void)args.save_requests.send(SaveRequest{});
            }
            // A registration the desktop answered later.
            if (auto outcome = hotkeys->settled()) registered = show_registration(hotkey, *outcome, *args.status);
        }
        // This sets the polling period for hotkey changes, presses and late registration answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

}  // namespace brivet
