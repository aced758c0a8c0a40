// A small X client for the detection tests: one top-level window with a
// given title that names its process (_NET_WM_PID) and, when asked, shows an
// icon (_NET_WM_ICON). It asks for the focus once mapped and stays until it
// is killed. Copies of this program under game names stand in for games.
//
// Usage: brivet-test-window TITLE [--icon RRGGBB] [--no-pid]
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE [--icon RRGGBB] [--no-pid]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    bool set_pid = true;
    long icon_rgb = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-pid") == 0) set_pid = false;
        if (std::strcmp(argv[i], "--icon") == 0 && i + 1 < argc) icon_rgb = std::strtol(argv[++i], nullptr, 16);
    }

    int screen_no = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_no);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_no; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    xcb_window_t w = xcb_generate_id(c);
    std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 160, 90, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);

    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), utf8, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    if (set_pid) {
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (icon_rgb >= 0) {
        // A 16 x 16 icon and a 32 x 32 one in the colour given, fully opaque.
        std::vector<std::uint32_t> data;
        for (std::uint32_t side : {16u, 32u}) {
            data.push_back(side);
            data.push_back(side);
            data.insert(data.end(), side * side, 0xFF000000u | static_cast<std::uint32_t>(icon_rgb));
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(data.size()), data.data());
    }
    xcb_map_window(c, w);
    xcb_flush(c);
    std::printf("mapped %u\n", w);
    std::fflush(stdout);

    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) std::free(e);
    xcb_disconnect(c);
    return 0;
}
