// The window in front and the window list on a real X desktop with a window
// manager, and the icons the windows show.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "desktop_windows.hpp"
#include "detect/foreground.hpp"
#include "platform/linux/xcb_window_system.hpp"
#include "support/test_env.hpp"

namespace brivet::detect {
namespace {

namespace fs = std::filesystem;
using namespace brivet::testing;

// Place lookups that never know a place, so foreground_game_name can only fall back to the
// window's own name.
class NoPlaces : public PlaceNames {
public:
    std::optional<std::uint64_t> find_place_id() override { return std::nullopt; }
    void store_place_id(std::optional<std::uint64_t>) override {}
    void reset_place_cache() override {}
    std::optional<std::string> current_place_name(bool) override { return std::nullopt; }
    std::optional<std::string> lookup_place_name(std::uint64_t, bool) override { return std::nullopt; }
};

// A window of the test process itself, standing for the program's own window.
class OwnWindow {
public:
    // Keeps its own X connection for the window's whole life; _NET_WM_PID carries this test
    // process's id and the title is the program's own.
    OwnWindow() {
        conn_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        id_ = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 100, 60, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::string title = "Brivet";
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id_, intern("_NET_WM_NAME"), intern("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id_, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(conn_, id_);
        xcb_flush(conn_);
    }
    // Closing the connection makes the X server destroy the window with the client's other
    // resources.
    ~OwnWindow() { xcb_disconnect(conn_); }
    std::uint32_t id() const { return id_; }

private:
    xcb_atom_t intern(const char* name) {
        auto* r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t a = r->atom;
        free(r);
        return a;
    }
    xcb_connection_t* conn_;
    xcb_window_t id_;
};

// The tests poll this, because a new window is listed only once the window manager has taken it.
bool lists(platform::WindowSystem& ws, std::uint64_t id) {
    for (const auto& w : ws.app_windows()) {
        if (w.id == id) return true;
    }
    return false;
}

TEST(X11Windows, ForegroundAndWindowListNameTheGamesProgram) {
    if (!have_display()) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    ScratchDir dir;
    auto wm = start_window_manager(dir.path());
    ASSERT_TRUE(wm);
    auto ws = platform::make_xcb_window_system();

    // Copies of the test window program: Code.exe and code.exe differ only in case, and GAME.EXE
    // gets a titled and an untitled window.
    const fs::path game = copy_program_as(dir / "games", "HollowGame.exe");
    const fs::path code_upper = copy_program_as(dir / "a", "Code.exe");
    const fs::path code_lower = copy_program_as(dir / "b", "code.exe");
    const fs::path native = copy_program_as(dir / "c", "GAME.EXE");

    auto w_code1 = open_test_window(code_upper, {"editor one"});
    ASSERT_TRUE(eventually([&] { return lists(*ws, w_code1.id); })) << "the window manager did not list the window";
    auto w_code2 = open_test_window(code_lower, {"editor two"});
    auto w_native = open_test_window(native, {"Native"});
    auto w_untitled = open_test_window(native, {""});
    // The padded title is expected back trimmed, and the icon colour is checked below.
    auto w_game = open_test_window(game, {"  Hollow Game  ", "--icon", "ff2010"});
    ASSERT_TRUE(eventually([&] { return lists(*ws, w_game.id) && lists(*ws, w_native.id) && lists(*ws, w_code2.id); }));

    // Activation is retried until the game's window is reported active, since focus changes arrive
    // asynchronously.
    ASSERT_TRUE(
        eventually([&] { return activate(w_game.id) && ws->active_window() && ws->active_window()->id == w_game.id; }));
    const WindowApp expected_game{"Hollow Game", "HollowGame.exe", game.string()};
    EXPECT_EQ(foreground_app(*ws), expected_game);
    EXPECT_EQ(foreground_window_title(*ws), "Hollow Game");
    NoPlaces places;
    // With no place known, the game name is the trimmed window title.
    EXPECT_EQ(foreground_game_name(*ws, places, true), "Hollow Game");

    // The list names each program once by its executable without .exe, not by title: only
    // Code.exe's entry remains of the two spellings, and GAME.EXE's two windows give one entry.
    const std::vector<WindowApp> expected_list = {
        {"Code", "Code.exe", code_upper.string()},
        {"GAME", "GAME.EXE", native.string()},
        {"HollowGame", "HollowGame.exe", game.string()},
    };
    // Only programs inside the scratch folder are compared, so other windows on the desktop do not
    // matter.
    std::vector<WindowApp> listed;
    for (const auto& app : enum_app_windows(*ws)) {
        if (app.path.starts_with(dir.path().string())) listed.push_back(app);
    }
    EXPECT_EQ(listed, expected_list);

    // The icon the game's window shows: its larger size, as RGBA.
    auto icon = ws->window_icon_for(game.string());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    // The ARGB word 0xFFFF2010 comes back as bytes ff 20 10 ff, red, green, blue, then alpha.
    EXPECT_EQ(std::vector<std::uint8_t>(icon->pixels.begin(), icon->pixels.begin() + 4),
              (std::vector<std::uint8_t>{0xff, 0x20, 0x10, 0xff}));
    // A program without a window has none (a window without an icon of its
    // own may get the window manager's placeholder, so that is not checked).
    EXPECT_FALSE(ws->window_icon_for(test_window_program().string()));

    // The program's own window: never reported, but the pages still get the
    // game the user left.
    LastForeground last;
    // Noted while the game is in front; the second note, with the program's own window in front,
    // must not replace it.
    last.note(*ws);
    OwnWindow own;
    ASSERT_TRUE(eventually([&] { return lists(*ws, own.id()); }));
    ASSERT_TRUE(
        eventually([&] { return activate(own.id()) && ws->active_window() && ws->active_window()->id == own.id(); }));
    // With the program's own window in front, foreground_app reports nothing rather than this
    // process.
    EXPECT_EQ(foreground_app(*ws), std::nullopt);
    last.note(*ws);
    EXPECT_EQ(foreground_app_for_pages(*ws, last), expected_game);
    for (const auto& app : enum_app_windows(*ws)) EXPECT_NE(app.title, "Brivet");
}

TEST(X11Windows, AWindowWithoutItsProcessIdIsNamedByTheXServer) {
    if (!have_display()) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    ScratchDir dir;
    auto wm = start_window_manager(dir.path());
    ASSERT_TRUE(wm);
    auto ws = platform::make_xcb_window_system();
    // As an Xt or plain Xlib program: no _NET_WM_PID on its window.
    const fs::path program = copy_program_as(dir / "rush", "BossRush");
    // --no-pid leaves out _NET_WM_PID; the expected path shows the program is still found.
    auto w = open_test_window(program, {"Boss Rush", "--no-pid"});
    ASSERT_TRUE(eventually([&] { return lists(*ws, w.id); })) << "the window manager did not list the window";
    ASSERT_TRUE(eventually([&] { return activate(w.id) && ws->active_window() && ws->active_window()->id == w.id; }));
    // The foreground name comes from the window title, while the list entry uses the executable
    // name, which has no .exe to drop.
    const WindowApp expected{"Boss Rush", "BossRush", program.string()};
    EXPECT_EQ(foreground_app(*ws), expected);
    // Checked for membership only, since other windows may be listed too.
    bool listed = false;
    for (const auto& app : enum_app_windows(*ws))
        listed = listed || app == WindowApp{"BossRush", "BossRush", program.string()};
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace brivet::detect
