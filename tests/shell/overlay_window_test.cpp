// The overlay's real GTK window on the test display takes the size it is
// given, smaller than the size it was made with as well as larger, and stays
// pinned to its corner: on the bare display and under a window manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "../detect/desktop_windows.hpp"
#include "base/process.hpp"
#include "platform/linux/desktop_shell_gtk.hpp"
#include "shell/overlay_notices.hpp"
#include "shell/window_specs.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
};

// Where this process's visible window titled `title` is and how large, as the
// X server has it (GTK also makes an unmapped client-leader window of the same
// name).
std::optional<Geometry> x_window_geometry(const std::string& title) {
    auto found = run_process(
        Command{"xdotool",
                {"search", "--onlyvisible", "--pid", std::to_string(::getpid()), "--name", "^" + title + "$"},
                {},
                {}});
    if (!found || !found->status.success() || found->out.empty()) return std::nullopt;
    const std::string id = found->out.substr(0, found->out.find('\n'));
    auto info = run_process(Command{"xwininfo", {"-id", id}, {}, {}});
    if (!info || !info->status.success()) return std::nullopt;
    Geometry g;
    for (auto [field, pattern] : std::vector<std::pair<int*, const char*>>{{&g.x, R"(Absolute upper-left X: +(-?\d+))"},
                                                                           {&g.y, R"(Absolute upper-left Y: +(-?\d+))"},
                                                                           {&g.width, R"(Width: (\d+))"},
                                                                           {&g.height, R"(Height: (\d+))"}}) {
        std::smatch m;
        if (!std::regex_search(info->out, m, std::regex(pattern))) return std::nullopt;
        *field = std::stoi(m[1]);
    }
    return g;
}

struct Request {
    std::uint32_t width, height;
    std::optional<Geometry> expected;  // none: not measured (no screen holds it)
};

// Runs the shell with the overlay window shown, resizes it as the overlay
// command does for each request in turn and waits for the X window to take
// the size and place; exits 0 when every one was taken, else 1 with what the
// window had.
[[noreturn]] void size_the_overlay() {
    platform::PageSource pages;
    pages.read_page = [](std::string_view) { return std::optional<std::string>("<html><body></body></html>"); };
    pages.page_media_type = [](std::string_view) { return std::string("text/html"); };
    auto shell = make_gtk_desktop_shell(GtkShellOptions{"", pages, nullptr});
    if (!shell) {
        std::fprintf(stderr, "no shell: %s\n", shell.error().chained().c_str());
        std::_Exit(1);
    }
    platform::DesktopShell& s = **shell;
    platform::ShellHooks hooks;
    hooks.setup = [&s]() -> Result<void> {
        if (auto made = s.create_window(overlay_window_spec()); !made) return made;
        (void)s.window_op(kOverlayWindow, platform::WindowOp::show);
        std::thread([&s] {
            OverlayNotices notices(s, [](const std::string&) {});
            const std::string title = overlay_window_spec().title;
            const std::vector<Request> requests{
                {0, 0, Geometry{18, 18, 120, 56}},
                {640, 200, Geometry{18, 18, 640, 200}},
                {150, 60, Geometry{18, 18, 150, 60}},
                {640, 90, Geometry{18, 18, 640, 90}},
                {300, 70, Geometry{18, 18, 300, 70}},
                // Far beyond any screen: cut to the screen (its place there is
                // the window manager's), and the next request puts it back.
                {4294967295u, 4294967295u, std::nullopt},
                {200, 80, Geometry{18, 18, 200, 80}},
                {0, 0, Geometry{18, 18, 120, 56}},
            };
            for (const auto& r : requests) {
                notices.resize(r.width, r.height);
                if (!r.expected) continue;
                Geometry seen;
                const auto deadline = std::chrono::steady_clock::now() + 30s;
                while (std::chrono::steady_clock::now() < deadline) {
                    if (const auto measured = x_window_geometry(title)) seen = *measured;
                    if (seen == *r.expected) break;
                    std::this_thread::sleep_for(50ms);
                }
                if (seen != *r.expected) {
                    std::fprintf(stderr, "asked for %ux%u, the window is %dx%d at %d,%d\n", r.width, r.height,
                                 seen.width, seen.height, seen.x, seen.y);
                    std::fflush(stderr);
                    std::_Exit(1);
                }
            }
            std::fprintf(stderr, "every size taken\n");
            std::fflush(stderr);
            std::_Exit(0);
        }).detach();
        return {};
    };
    (void)s.run(std::move(hooks), {});
    std::_Exit(1);
}

TEST(OverlayWindow, TakesEverySizeItIsGivenAtItsCorner) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The shell's loop never returns, so it runs in a child process.
    EXPECT_EXIT(size_the_overlay(), ::testing::ExitedWithCode(0), "every size taken");
}

TEST(OverlayWindow, TakesEverySizeItIsGivenAtItsCornerUnderAWindowManager) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::ScratchDir home;
    auto wm = testing::start_window_manager(home.path());
    ASSERT_TRUE(wm);
    // The manager has taken the screen once it names itself on the root window.
    ASSERT_TRUE(testing::eventually([] {
        auto root = run_process(Command{"xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, {}, {}});
        return root && root->status.success() && root->out.find("window id") != std::string::npos;
    }));
    EXPECT_EXIT(size_the_overlay(), ::testing::ExitedWithCode(0), "every size taken");
}

}  // namespace
}  // namespace brivet
