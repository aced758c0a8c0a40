// The desktop's windows as the shell sees them: labelled web-view windows that
// can be shown, hidden, moved and sized, and whose pages receive events. Every
// call may come from any thread; an implementation carries window requests to
// its event loop in the order they were made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brivet::platform {

enum class WindowOp {
    show,
    hide,
    minimize,
    unminimize,
    focus,
    maximize,
    unmaximize,
    start_move_drag,       // move with the mouse button that is down
    request_close,         // a close that goes through the close hook
    keep_above,            // always on top
    ignore_cursor_events,  // click-through
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual bool has_window(const std::string& label) = 0;
    virtual Result<void> window_op(const std::string& label, WindowOp op) = 0;
    // Logical units.
    virtual Result<void> set_inner_size(const std::string& label, std::uint32_t width, std::uint32_t height) = 0;
    virtual Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) = 0;
    virtual Result<bool> is_focused(const std::string& label) = 0;
    virtual Result<bool> is_maximized(const std::string& label) = 0;

    // Sends an event with a compact JSON payload to one window's page, or to
    // every window's page when `label` is empty.
    virtual void emit(const std::optional<std::string>& label, const std::string& event,
                      const std::string& payload_json) = 0;

    // Ends the process with this exit code (from the event loop).
    virtual void exit(int code) = 0;
};

}  // namespace brivet::platform
