// The full-screen test: the geometry rule, and the X11 probe on a real X
// server with windows of known size made by the test.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/fullscreen_x11.hpp"

namespace brivet {
namespace {

TEST(FullscreenRule, WindowAgainstItsMonitor) {
    const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    struct Case {
        ScreenRect window;
        bool covers;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1920, 1080}, true},
        {{-8, -8, 1928, 1088}, true},   // larger than the monitor
        {{0, 0, 1920, 1040}, false},    // maximised above a taskbar
        {{1920, 0, 3200, 1024}, true},  // the second monitor
        {{1900, 0, 3200, 1024}, true},  // mostly on the second
        {{100, 100, 500, 400}, false},
        {{4000, 0, 5280, 1024}, false},  // off every monitor: measured against the nearest
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_covers_its_monitor(c.window, two), c.covers) << c.window.left << "," << c.window.top;
    }
    EXPECT_FALSE(window_covers_its_monitor({0, 0, 10, 10}, {}));
    EXPECT_EQ(monitor_of_window({1000, 0, 2500, 100}, two)->left, 0);
    EXPECT_EQ(monitor_of_window({1000, 0, 3000, 100}, two)->left, 1920);
}

// A connection to the test's X server with helpers to make windows.
class XDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        clear_active();
    }
    void TearDown() override {
        if (!c) return;
        clear_active();
        xcb_disconnect(c);
    }
    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }
    xcb_window_t window(int x, int y, int w, int h) {
        xcb_window_t win = xcb_generate_id(c);
        const std::uint32_t values[] = {1};  // override-redirect: placed exactly as asked
        xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, win);
        return win;
    }
    void set_active(xcb_window_t win) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &win);
        xcb_aux_sync();
    }
    void set_frame(xcb_window_t win, std::uint32_t l, std::uint32_t r, std::uint32_t t, std::uint32_t b) {
        const std::uint32_t extents[] = {l, r, t, b};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                            extents);
        xcb_aux_sync();
    }
    void clear_active() {
        xcb_delete_property(c, screen->root, atom("_NET_ACTIVE_WINDOW"));
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        xcb_aux_sync();
    }
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    std::unique_ptr<platform::FullscreenProbe> probe = make_x11_fullscreen_probe();
};

TEST_F(XDesktop, TheActiveWindowCoveringTheScreenIsFullScreen) {
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    EXPECT_FALSE(probe->foreground_is_fullscreen());  // no window in front

    set_active(window(0, 0, w, h));
    EXPECT_TRUE(probe->foreground_is_fullscreen());

    set_active(window(-20, -20, w + 40, h + 40));
    EXPECT_TRUE(probe->foreground_is_fullscreen());

    set_active(window(0, 0, w, h - 40));  // leaves a taskbar's strip
    EXPECT_FALSE(probe->foreground_is_fullscreen());

    set_active(window(50, 50, 200, 100));
    EXPECT_FALSE(probe->foreground_is_fullscreen());

    // The frame counts: a client area plus its announced frame covers it.
    xcb_window_t framed = window(4, 30, w - 8, h - 34);
    set_frame(framed, 4, 4, 30, 4);
    set_active(framed);
    EXPECT_TRUE(probe->foreground_is_fullscreen());

    // A window that no longer exists answers false.
    xcb_window_t gone = window(0, 0, w, h);
    xcb_destroy_window(c, gone);
    set_active(gone);
    EXPECT_FALSE(probe->foreground_is_fullscreen());
}

TEST(FullscreenWithoutDisplay, AnswersFalse) {
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", ":9999", 1);
    EXPECT_FALSE(make_x11_fullscreen_probe()->foreground_is_fullscreen());
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(make_x11_fullscreen_probe()->foreground_is_fullscreen());
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace brivet
