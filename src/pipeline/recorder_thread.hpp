// The recorder thread "capture": builds and keeps the capture pipeline,
// replies once to start-up, then owns the global hotkey and turns each press
// into one save request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "config/config.hpp"
#include "pipeline/capture_pipeline.hpp"
#include "pipeline/hotkey_status.hpp"
#include "pipeline/recorder.hpp"
#include "platform/hotkeys.hpp"

namespace brivet {

// The start-up reply: the recorder, or the reason the start failed.
using StartupReply = std::variant<Recorder, std::string>;
// A save request carries nothing.
struct SaveRequest {};

struct RecorderThreadArgs {
    Config config;
    Sender<StartupReply> startup;
    Receiver<std::string> hotkey_changes;
    Sender<SaveRequest> save_requests;
    std::string hotkey;
    std::shared_ptr<SharedHotkeyStatus> status;
    CaptureDevices devices;
    // Opens the hotkey service on the recorder thread.
    std::function<Result<std::unique_ptr<platform::HotkeyService>>()> open_hotkeys;
};

// Replaces the three fields together.
void set_hotkey_status(SharedHotkeyStatus& status, const std::string& hotkey, bool ok, const std::string& error);

// Parses and registers the hotkey text; true when it is now registered, or
// being registered (the desktop answers later: the status reads
// "registering" until then). The status shows the outcome. `hotkeys` may be
// null (no service available).
bool register_hotkey(platform::HotkeyService* hotkeys, const std::string& text, SharedHotkeyStatus& status);

// Releases the registered hotkey.
Result<void> unregister_hotkey(platform::HotkeyService& hotkeys);

// The body of the "capture" thread. Returns only when the start failed, or
// when `keep_running` (for tests) turns false.
void capture_thread_main(RecorderThreadArgs args, std::function<bool()> keep_running = {});

}  // namespace brivet
