// The overlay's real GTK window on the test display takes the size it is
// given, smaller than the size it was made with as well as larger.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "base/process.hpp"
#include "platform/linux/desktop_shell_gtk.hpp"
#include "shell/overlay_notices.hpp"
#include "shell/window_specs.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;

// The size of this process's visible window titled `title` as the X server has
// it (GTK also makes an unmapped client-leader window of the same name).
std::optional<std::pair<int, int>> x_window_size(const std::string& title) {
    auto found = run_process(
        Command{"xdotool", {"search", "--onlyvisible", "--pid", std::to_string(::getpid()), "--name", "^" + title + "$"}, {}, {}});
    if (!found || !found->status.success() || found->out.empty()) return std::nullopt;
    const std::string id = found->out.substr(0, found->out.find('\n'));
    auto info = run_process(Command{"xwininfo", {"-id", id}, {}, {}});
    if (!info || !info->status.success()) return std::nullopt;
    std::smatch w, h;
    if (!std::regex_search(info->out, w, std::regex(R"(Width: (\d+))")) ||
        !std::regex_search(info->out, h, std::regex(R"(Height: (\d+))"))) {
        return std::nullopt;
    }
    return std::pair{std::stoi(w[1]), std::stoi(h[1])};
}

// Runs the shell with the overlay window shown, asks for each size in turn
// and waits for the X window to take it; exits 0 when every size was taken,
// else 1 with what the window had.
[[noreturn]] void size_the_overlay() {
    PageSource pages;
    pages.read_page = [](std::string_view) { return std::optional<std::string>("<html><body></body></html>"); };
    pages.page_media_type = [](std::string_view) { return std::string("text/html"); };
    auto shell = make_gtk_desktop_shell(GtkShellOptions{"", pages, nullptr});
    if (!shell) {
        std::fprintf(stderr, "no shell: %s\n", shell.error().chained().c_str());
        std::_Exit(1);
    }
    DesktopShell& s = **shell;
    ShellHooks hooks;
    hooks.setup = [&s]() -> Result<void> {
        if (auto made = s.create_window(overlay_window_spec()); !made) return made;
        (void)s.window_op(kOverlayWindow, WindowOp::show);
        std::thread([&s] {
            const std::string title = overlay_window_spec().title;
            for (auto [wide, high] : std::vector<std::pair<int, int>>{{120, 56}, {640, 200}, {150, 60}}) {
                (void)s.set_inner_size(kOverlayWindow, static_cast<std::uint32_t>(wide),
                                       static_cast<std::uint32_t>(high));
                // -1 x -1 until the window can be measured.
                std::pair<int, int> size{-1, -1};
                const auto taken = [&] { return size.first == wide && size.second == high; };
                const auto deadline = std::chrono::steady_clock::now() + 30s;
                while (std::chrono::steady_clock::now() < deadline) {
                    if (const auto measured = x_window_size(title)) size = *measured;
                    if (taken()) break;
                    std::this_thread::sleep_for(50ms);
                }
                if (!taken()) {
                    std::fprintf(stderr, "asked for %dx%d, the window is %dx%d\n", wide, high,
                                 size.first, size.second);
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

TEST(OverlayWindow, TakesTheSizeItIsGivenBelowItsFirstSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The shell's loop never returns, so it runs in a child process.
    EXPECT_EXIT(size_the_overlay(), ::testing::ExitedWithCode(0), "every size taken");
}

}  // namespace
}  // namespace brivet
