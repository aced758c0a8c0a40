/*
 * Picks the screen source at run time from the session's environment. When is_wayland_session
 * reports Wayland it uses the PipeWire source with the restore token file, otherwise the X11
 * source.
 */
#include "platform/linux/session_screen_source.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/linux/pipewire_screen_source.hpp"
#include "platform/linux/x11_screen_source.hpp"

namespace brivet::platform {

bool is_wayland_session() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // An empty WAYLAND_DISPLAY counts as unset.
    return (display && *display) || (type && std::string_view(type) == "wayland");
}

std::unique_ptr<ScreenSource> make_session_screen_source(const std::filesystem::path& restore_token_file) {
    if (is_wayland_session()) return make_pipewire_screen_source(restore_token_file);
    return make_x11_screen_source();
}

}  // namespace brivet::platform
