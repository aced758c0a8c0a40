// The application handle that workers and commands use to reach the pages:
// events to windows and overlay notices. The desktop shell implements it; a
// recording implementation serves headless tools and tests.
#pragma once

#include <string>

#include "base/json.hpp"
#include "shell/overlay_payload.hpp"

namespace brivet {

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event with a JSON payload to every window's page.
    virtual void emit_event(const std::string& event, const OrderedJson& payload) = 0;
    // Sends an event to one window (by label) only.
    virtual void emit_to(const std::string& window, const std::string& event, const OrderedJson& payload) = 0;
    // Shows a notice in the overlay (or keeps it until the overlay page is ready).
    virtual void show_overlay(const OverlayPayload& payload) = 0;
};

}  // namespace brivet
