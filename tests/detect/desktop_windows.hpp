// A window manager and stand-in game windows on the test desktop (the display
// of scripts/with-desktop).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "support/eventually.hpp"

namespace brivet::testing {

inline bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The path of the stand-in window program.
inline std::filesystem::path test_window_program() {
    return std::filesystem::path(BRIVET_BINARY_DIR) / "brivet-test-window";
}

// Copies the stand-in window program under another name (a game's).
inline std::filesystem::path copy_program_as(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const auto target = folder / name;
    std::filesystem::copy_file(test_window_program(), target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    return target;
}

// A running child that is killed when it goes out of scope.
class Running {
public:
    explicit Running(Child c) : child_(std::move(c)) {}
    Running(Running&&) = default;
    ~Running() {
        if (child_) {
            child_->kill();
            (void)child_->wait();
        }
    }
    Child& child() { return *child_; }

private:
    std::optional<Child> child_;
};

// Starts openbox with a scratch configuration home.
inline std::optional<Running> start_window_manager(const std::filesystem::path& home) {
    Command cmd{"openbox",
                {"--sm-disable"},
                {},
                {{"HOME", home.string()},
                 {"XDG_CONFIG_HOME", (home / "config").string()},
                 {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                 {"XDG_CONFIG_DIRS", "/etc/xdg"}}};
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::null, Stdio::null});
    if (!child) {
        ADD_FAILURE() << "cannot start openbox: " << child.error().chained();
        return std::nullopt;
    }
    return Running(std::move(*child));
}

// Starts a stand-in window; answers the running program and its window id.
struct TestWindow {
    std::optional<Running> process;
    std::uint32_t id = 0;
};

inline TestWindow open_test_window(const std::filesystem::path& program, std::vector<std::string> args) {
    TestWindow w;
    Command cmd{program.string(), std::move(args), {}, {}};
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::pipe, Stdio::inherit});
    if (!child) {
        ADD_FAILURE() << "cannot start " << program << ": " << child.error().chained();
        return w;
    }
    std::string line;
    while (line.find('\n') == std::string::npos) {
        pollfd p{child->stdout_fd(), POLLIN, 0};
        if (::poll(&p, 1, 10'000) <= 0) break;
        char buf[64];
        const ssize_t n = ::read(child->stdout_fd(), buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    if (line.starts_with("mapped ")) w.id = static_cast<std::uint32_t>(std::stoul(line.substr(7)));
    EXPECT_NE(w.id, 0u) << program << " did not map its window";
    w.process.emplace(std::move(*child));
    return w;
}

// Asks the window manager to give a window the focus; false when it refused
// (for example while it does not manage the window yet).
inline bool activate(std::uint32_t id) {
    Command cmd{"xdotool", {"windowactivate", "--sync", std::to_string(id)}, {}, {}};
    auto out = run_process(cmd);
    return out && out->status.success();
}

}  // namespace brivet::testing
