// Gives the X keyboard focus back to the pointer's root window when it goes
// out of scope. A program that takes the focus (ffplay does) leaves it on no
// window when it exits on a display without a window manager, and the server
// then drops every key press, grabbed or not: later tests on the same display
// would never see their hot key.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

namespace brivet::testing {

class FocusBackToPointerRoot {
public:
    FocusBackToPointerRoot() = default;
    FocusBackToPointerRoot(const FocusBackToPointerRoot&) = delete;
    FocusBackToPointerRoot& operator=(const FocusBackToPointerRoot&) = delete;
    ~FocusBackToPointerRoot() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) == 0) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: applied
        }
        xcb_disconnect(c);
    }
};

}  // namespace brivet::testing
