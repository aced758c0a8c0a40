// The desktop-webview shell: an event loop, web-view windows showing the
// program's pages, the bridge through which pages call commands and receive
// events, and the tray.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "platform/tray_host.hpp"
#include "platform/window_host.hpp"

namespace brivet::platform {

struct WindowSpec {
    std::string label;
    std::string page;  // an embedded page, e.g. "index.html"
    std::string title;
    std::uint32_t width = 800;  // inner size, logical units
    std::uint32_t height = 600;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> min_size;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
    bool decorations = true;
    bool transparent = false;
    bool resizable = true;
    bool visible = true;
    bool always_on_top = false;
    bool focused = true;  // takes the focus when shown
    bool skip_taskbar = false;
};

// One command call from a page.
struct PageCall {
    std::string command;
    std::string args_json;       // the argument object as JSON text
    bool bytes_payload = false;  // the page passed raw bytes instead of an object
    std::string window;          // label of the calling window
};
// Answers a page call once: ok with compact JSON text, or the rejection text.
using PageReply = std::function<void(bool ok, std::string text)>;

struct ShellHooks {
    // Runs a page call; false when the name is unknown (the shell rejects it).
    std::function<bool(const PageCall&, PageReply)> on_call;
    // A window asks to close; true keeps it open (the hook hides it).
    std::function<bool(const std::string& label)> on_close_requested;
    // Runs once on the event loop after the declared windows exist and
    // before any other event; an error aborts start-up.
    std::function<Result<void>()> setup;
};

class DesktopShell : public WindowHost, public TrayHost {
public:
    // Creates a window (on the event loop).
    virtual Result<void> create_window(const WindowSpec& spec) = 0;
    // Runs a task on the event loop, after the tasks posted before it.
    virtual void post(std::function<void()> task) = 0;
    // Creates the declared windows, runs the setup hook and then the event
    // loop; returns the exit code when the loop ends.
    virtual Result<int> run(ShellHooks hooks, const std::vector<WindowSpec>& declared) = 0;
};

}  // namespace brivet::platform
