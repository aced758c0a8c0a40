// The desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast on the
// session bus): asks for one monitor with the cursor drawn in, keeps the
// restore token so the user picks a screen once, and opens the PipeWire
// remote that carries the picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.hpp"
#include "platform/linux/portal_request.hpp"

namespace brivet::platform::portal {

// What the user sees when the portal cannot be used.
inline constexpr const char* kNoPortal =
    "this desktop offers no screen-sharing portal: install xdg-desktop-portal and the one for your desktop";
inline constexpr const char* kNotAllowed = "screen capture was not allowed";
inline constexpr const char* kNoScreenChosen = "no screen was chosen in time";

// A granted screen cast. Destroying it closes the portal session (and with
// it the desktop's share).
class ScreenCastSession {
public:
    virtual ~ScreenCastSession() = default;
    // The PipeWire remote's socket; the caller owns it. Valid once.
    virtual int take_pipewire_fd() = 0;
    // The PipeWire node of the chosen monitor.
    virtual std::uint32_t node_id() const = 0;
    // The monitor's size as the portal tells it; 0 x 0 when it does not.
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // Calls `closed` (on the session's own thread) when the desktop closes
    // the session. Set it once, before the desktop can close the session.
    virtual void on_closed(std::function<void()> closed) = 0;
};

// Runs the conversation: CreateSession, SelectSources (a monitor, the cursor
// embedded where offered, persisting until revoked, with the token kept in
// `restore_token_file` if any), Start, OpenPipeWireRemote. Stores the
// portal's new restore token in that file. Blocks while the user chooses,
// for as long as `waits` allow.
Result<std::unique_ptr<ScreenCastSession>> start_screen_cast(const std::filesystem::path& restore_token_file,
                                                             PortalWaits waits = {});

}  // namespace brivet::platform::portal
