// The application handle that workers and commands use to reach the pages:
// events to windows and overlay notices. The desktop shell implements it; a
// recording implementation serves headless tools and tests.
#pragma once

#include <cstdint>
#include <string>

#include "base/json.hpp"
#include "shell/overlay_payload.hpp"
#include "shell/page_events.hpp"

namespace brivet {

namespace platform {
class WindowHost;
class Opener;
class CuePlayer;
}  // namespace platform

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event with a JSON payload to every window's page.
    virtual void emit_event(PageEvent event, const OrderedJson& payload) = 0;
    // Shows a notice in the overlay (or keeps it until the overlay page is ready).
    virtual void show_overlay(const OverlayPayload& payload) = 0;

    // The desktop's windows; null when there is no desktop (headless tools).
    virtual platform::WindowHost* windows() { return nullptr; }
    // Opening URLs in the browser, and playing cue sounds; null when the
    // handle has none (commands then open nothing and play nothing).
    virtual platform::Opener* opener() { return nullptr; }
    virtual platform::CuePlayer* cue_player() { return nullptr; }
    // The overlay page's hand-shake and geometry; nothing happens without an overlay.
    virtual void overlay_ready() {}
    virtual void hide_overlay() {}
    virtual void resize_overlay(std::uint32_t width, std::uint32_t height) {
        (void)width;
        (void)height;
    }
    // Starts a new copy of the program and ends this one. Returns only when
    // there is nothing to restart (headless).
    virtual void restart() {}
};

}  // namespace brivet
