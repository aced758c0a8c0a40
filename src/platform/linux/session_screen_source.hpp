// Which screen source the desktop session calls for: the ScreenCast portal on
// a Wayland session, where an X11 grab would see only XWayland windows, and
// the X11 grab everywhere else.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/screen_source.hpp"

namespace brivet::platform {

// WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is "wayland".
bool is_wayland_session();

// `restore_token_file` keeps the portal's screen choice between runs.
std::unique_ptr<ScreenSource> make_session_screen_source(const std::filesystem::path& restore_token_file);

}  // namespace brivet::platform
