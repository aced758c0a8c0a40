// What the end-to-end tests on the Wayland test desktop
// (scripts/with-wayland-desktop) share: the portal back end's control folder,
// a program run as on a Wayland session, and waits for it to come up.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "e2e_shell/e2e_requirements.hpp"
#include "e2e_shell/running_brivet.hpp"

namespace brivet::testing {

// The back end's control folder; empty off the Wayland test desktop.
inline fs::path control_dir() {
    const char* dir = std::getenv("BRIVET_SCREENCAST_CONTROL");
    return dir ? fs::path(dir) : fs::path();
}

#define REQUIRE_WAYLAND_TEST_DESKTOP()                                            \
    REQUIRE_DESKTOP_AND_BRIDGE();                                                 \
    if (control_dir().empty())                                                    \
    GTEST_SKIP() << "needs the portal, PipeWire and the test picture: run under " \
                    "scripts/with-wayland-desktop"

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh start for the back end: no log, no refusals, every call answered.
inline void reset_chooser() {
    std::error_code ignored;
    fs::remove(control_dir() / "log", ignored);
    fs::remove(control_dir() / "refuse", ignored);
    fs::remove(control_dir() / "refuse-shortcuts", ignored);
    fs::remove(control_dir() / "unanswered", ignored);
}

inline const std::vector<std::pair<std::string, std::string>> kWaylandSession = {{"XDG_SESSION_TYPE", "wayland"}};

// Settings for a clip of pictures alone: a clip's window is where picture and
// sound overlap, and the sound may start seconds after the screen on a busy
// machine; these tests look at the pictures.
inline constexpr const char* kPicturesOnly =
    "audio_apps = []\ncapture_desktop_audio = false\ncapture_microphone = false\nfps = 30\n";

// A start on a Wayland session talks to the portal and PipeWire before the
// windows and their bridge come up; on a machine busy with a game (or a
// test run) that takes a while. True once the bridge answers.
inline bool bridge_listens(RunningBrivet& app) {
    try {
        app.bridge_base(std::chrono::seconds(180));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Polls get_status until the recorder has buffered at least `secs` seconds.
inline bool buffered_at_least(RunningBrivet& app, int secs) {
    using namespace std::chrono_literals;
    const std::regex re(R"("buffered_secs":([0-9.]+))");
    for (const auto deadline = std::chrono::steady_clock::now() + 180s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(200ms)) {
        const std::string body = invoke(app, "get_status").body;
        std::smatch m;
        if (std::regex_search(body, m, re) && std::stod(m[1]) >= secs) return true;
    }
    return false;
}

}  // namespace brivet::testing
