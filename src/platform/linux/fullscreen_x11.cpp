/*
 * Decides whether the foreground window fills the monitor it is on, on an X11 desktop. Each test
 * opens its own connection to the display and finds the active window. It widens that window's
 * rectangle by the frame extents the window manager announces and by the window manager's
 * top-level frame. It then lists the RandR monitors, or uses the whole screen when there are none,
 * and picks the monitor the window overlaps most, or the nearest one. The window counts as
 * full-screen when it reaches every edge of that monitor. monitor_of_window and
 * window_covers_its_monitor only do arithmetic on rectangles, so they can be called without a
 * display.
 */
#include "platform/linux/fullscreen_x11.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/linux/c_handles.hpp"

namespace brivet {

namespace {

using platform::XcbReply;
using Connection = platform::XcbConnectionHandle;

// Length of the shared part of two half-open intervals, never negative; [0,100) and [80,200) give
// 20, while [0,10) and [20,30) give 0.
std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Distance between two intervals, zero when they touch or overlap; [0,10) and [25,30) give 25 - 10
// = 15.
std::int64_t gap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return std::max<std::int64_t>({0, b0 - a1, a0 - b1});
}

ScreenRect unite(const ScreenRect& a, const ScreenRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The only-if-exists flag is set, so an atom that no client has created is not made here.
    XcbReply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!r) return XCB_ATOM_NONE;
    return r->atom;
}

// The active window by EWMH, else the input focus; none for no window.
std::optional<xcb_window_t> active_window(xcb_connection_t* c, xcb_window_t root) {
    if (xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW"); active != XCB_ATOM_NONE) {
        XcbReply<xcb_get_property_reply_t> prop(
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // Only a single 32-bit window id is accepted; any other shape falls through to the input
        // focus.
        if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) == 4) {
            xcb_window_t w = *static_cast<xcb_window_t*>(xcb_get_property_value(prop.get()));
            if (w != XCB_WINDOW_NONE) return w;
        }
    }
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot, no focus and focus on the root all mean that no application window is focused.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == root) {
        return std::nullopt;
    }
    return focus->focus;
}

// The window's outer rectangle in root coordinates, border included.
std::optional<ScreenRect> outer_rect(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g) return std::nullopt;
    XcbReply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!t) return std::nullopt;
    const std::int64_t b = g->border_width;
    // The translated origin is inside the border, so the border width is added on every side;
    // dst_x 100, width 800 and border 2 give left 98 and right 902.
    return ScreenRect{t->dst_x - b, t->dst_y - b, t->dst_x + g->width + b, t->dst_y + g->height + b};
}

// The window with its frame: the window manager's frame (the top-level
// ancestor) and the frame extents the window manager announces.
std::optional<ScreenRect> framed_rect(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    auto rect = outer_rect(c, root, w);
    if (!rect) return std::nullopt;
    if (xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS"); extents != XCB_ATOM_NONE) {
        XcbReply<xcb_get_property_reply_t> prop(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        // Sixteen bytes hold four 32-bit extents, in the order left, right, top, bottom.
        if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) == 16) {
            const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.get()));
            rect->left -= e[0];
            rect->right += e[1];
            rect->top -= e[2];
            rect->bottom += e[3];
        }
    }
    xcb_window_t top = w;
    // Climbs to the child of the root, which is the window manager's frame when the window was
    // reparented; the 64-step cap bounds the walk.
    for (int depth = 0; depth < 64; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE) break;
        top = tree->parent;
    }
    if (top != w) {
        // The union keeps whichever is larger: the extents-based rectangle or the frame window.
        if (auto frame = outer_rect(c, root, top)) rect = unite(*rect, *frame);
    }
    return rect;
}

std::vector<ScreenRect> monitors(xcb_connection_t* c, const xcb_screen_t* screen) {
    std::vector<ScreenRect> out;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // GetMonitors needs RandR 1.5 or later, so older servers use the screen fallback.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        XcbReply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                // Right and bottom are computed in 64 bits as origin plus size, which makes them
                // exclusive edges.
                out.push_back({it.data->x, it.data->y, std::int64_t(it.data->x) + it.data->width,
                               std::int64_t(it.data->y) + it.data->height});
            }
        }
    }
    // With no usable RandR monitors, the whole root screen counts as one monitor.
    if (out.empty()) out.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    return out;
}

class X11FullscreenProbe final : public platform::FullscreenProbe {
public:
    bool foreground_is_fullscreen() override {
        const char* display = std::getenv("DISPLAY");
        // Without DISPLAY there is nothing to connect to, so no window is reported as full-screen.
        if (!display || !*display) return false;
        int screen_number = 0;
        Connection conn(xcb_connect(nullptr, &screen_number));
        xcb_connection_t* c = conn.get();
        if (!c || xcb_connection_has_error(c)) return false;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Steps through the roots to the screen number that the connection chose.
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return false;
        const xcb_screen_t* screen = it.data;
        auto window = active_window(c, screen->root);
        if (!window) return false;
        auto rect = framed_rect(c, screen->root, *window);
        if (!rect) return false;
        return window_covers_its_monitor(*rect, monitors(c, screen));
    }
};

}  // namespace

// First pass: the largest overlap area wins; ties keep the earlier monitor because the comparison
// is strict.
std::optional<ScreenRect> monitor_of_window(const ScreenRect& w, const std::vector<ScreenRect>& monitors) {
    const ScreenRect* best = nullptr;
    std::int64_t best_area = 0;
    for (const auto& m : monitors) {
        const std::int64_t area = overlap(w.left, w.right, m.left, m.right) * overlap(w.top, w.bottom, m.top, m.bottom);
        if (area > best_area) {
            best_area = area;
            best = &m;
        }
    }
    if (best) return *best;
    // Reached only when no monitor overlaps the window: the smallest squared gap wins, so a window
    // at x [-50,-10) is 10 away from a monitor starting at 0.
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const auto& m : monitors) {
        const std::int64_t dx = gap(w.left, w.right, m.left, m.right);
        const std::int64_t dy = gap(w.top, w.bottom, m.top, m.bottom);
        if (dx * dx + dy * dy < best_distance) {
            best_distance = dx * dx + dy * dy;
            best = &m;
        }
    }
    // best is still null here only when the list of monitors is empty.
    if (best) return *best;
    return std::nullopt;
}

bool window_covers_its_monitor(const ScreenRect& w, const std::vector<ScreenRect>& monitors) {
    auto m = monitor_of_window(w, monitors);
    if (!m) return false;
    // Every edge must lie on or beyond the monitor's edge; on a 1920x1080 monitor at 0,0, a framed
    // window spanning [-1,1921) by [-1,1081) counts.
    return w.left <= m->left && w.top <= m->top && w.right >= m->right && w.bottom >= m->bottom;
}

std::unique_ptr<platform::FullscreenProbe> make_x11_fullscreen_probe() {
    return std::make_unique<X11FullscreenProbe>();
}

}  // namespace brivet
