// Fills the X root window with one colour (as `xsetroot -solid` does) and
// moves the pointer to the bottom-right corner, out of the way of the checks.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace brivet::testing {

inline void paint_root(std::uint32_t rgb) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
    xcb_warp_pointer(c, XCB_NONE, s->root, 0, 0, 0, 0, static_cast<std::int16_t>(s->width_in_pixels - 1),
                     static_cast<std::int16_t>(s->height_in_pixels - 1));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: applied
    xcb_disconnect(c);
}

}  // namespace brivet::testing
