// The overlay's notices: the cue of each kind, the main-window focus test, and
// the hand-over to the overlay page, which may not have loaded yet (the newest
// notice waits until the page reports ready).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window_host.hpp"
#include "shell/overlay_payload.hpp"

namespace brivet {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kOverlayWindow = "overlay";

class OverlayNotices {
public:
    // play_cue_for_kind plays the sound a notice kind asks for (or none).
    OverlayNotices(platform::WindowHost& windows, std::function<void(const std::string& kind)> play_cue_for_kind);

    void show(const OverlayPayload& payload);
    void ready();
    void hide();
    void resize(std::uint32_t width, std::uint32_t height);

    bool is_ready() const { return ready_.load(); }
    std::optional<OverlayPayload> pending() const;

private:
    void emit(const OverlayPayload& payload);

    platform::WindowHost& windows_;
    std::function<void(const std::string&)> play_cue_;
    std::atomic<bool> ready_{false};
    mutable std::mutex pending_mutex_;
    std::optional<OverlayPayload> pending_;
};

}  // namespace brivet
