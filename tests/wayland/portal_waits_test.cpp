// Waits on the desktop portal have an end: a screen-cast request nobody
// answers ends the start with the reason once its bound has passed, and the
// request is closed; a shortcut binding the desktop leaves open holds up
// neither the key grab nor a change of the hotkey. The real portal front end
// and our scripted back end on a private session bus; the key grab on the
// private X display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "capture/hotkey/hotkey_pair.hpp"
#include "platform/linux/portal_hotkey_service.hpp"
#include "platform/linux/screencast_portal.hpp"
#include "platform/linux/x11_hotkey_service.hpp"
#include "support/eventually.hpp"
#include "wayland/private_portal_desktop.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
using namespace std::chrono_literals;
using platform::portal::PortalWaits;

constexpr const char* kBothPortals =
    "org.freedesktop.impl.portal.ScreenCast;org.freedesktop.impl.portal.GlobalShortcuts";

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs `step` on a thread of its own and waits up to `limit` for it. A step
// still waiting then would wait for good, on objects this test is about to
// destroy: the test ends the process with `what`.
void finishes_within(std::chrono::seconds limit, const char* what, std::function<void()> step) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([done, step = std::move(step)] {
        step();
        done->set_value();
    }).detach();
    if (finished.wait_for(limit) == std::future_status::ready) return;
    std::fprintf(stderr, "FAILED: %s: still waiting after %lld s\n", what, static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
}

class PortalWaitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kFrontEnd)) GTEST_SKIP() << "needs xdg-desktop-portal (scripts/setup installs it)";
        fs::create_directories(control());
        bus_.emplace(dir_.path());
        on_bus_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        desktop_.emplace(*bus_, dir_.path(), kBothPortals);
    }

    fs::path control() const { return dir_ / "control"; }
    std::string log() const { return read_text(control() / "log"); }
    // The back end holds calls of `method` unanswered from now on.
    void leave_unanswered(const std::string& method) { std::ofstream(control() / "unanswered") << method << "\n"; }

    ScratchDir dir_;
    std::optional<PrivateBus> bus_;
    std::optional<ScopedEnv> on_bus_;
    std::optional<PortalDesktop> desktop_;
};

TEST_F(PortalWaitsTest, AScreenCastRequestNobodyAnswersEndsTheStartWithTheReasonOnceItsBoundHasPassed) {
    const struct {
        const char* method;
        PortalWaits waits;           // the bound of the request left unanswered is short, the others' long
        std::chrono::seconds bound;  // the unanswered request's
        const char* reason;
    } cases[] = {
        {"CreateSession", {10min, 2s}, 2s, "the screen-sharing portal gave no answer within 2 seconds (CreateSession)"},
        {"SelectSources",
         {3s, 60s},
         3s,
         "no screen was chosen in time: the screen-sharing portal gave no answer within 3 seconds (SelectSources)"},
        {"Start",
         {5s, 60s},
         5s,
         "no screen was chosen in time: the screen-sharing portal gave no answer within 5 seconds (Start)"},
    };
    const fs::path token = dir_ / "screencast-restore-token";
    for (const auto& c : cases) {
        leave_unanswered(c.method);
        fs::remove(control() / "log");
        Result<std::unique_ptr<platform::portal::ScreenCastSession>> started = fail("not started");
        const auto began = std::chrono::steady_clock::now();
        finishes_within(c.bound + 120s, "a screen-cast start the portal never answers",
                        [&] { started = platform::portal::start_screen_cast(token, c.waits); });
        const auto waited = std::chrono::steady_clock::now() - began;
        ASSERT_FALSE(started) << c.method;
        EXPECT_EQ(fmt::format("{:#}", started.error()), c.reason);
        // It waited out the whole bound: the user was given the time.
        EXPECT_GE(waited, c.bound) << c.method;
        // The request is withdrawn: a desktop takes its dialog away.
        EXPECT_TRUE(eventually([&] { return log().find(std::string("closed ") + c.method) != std::string::npos; }, 60s))
            << log();
        EXPECT_EQ(log().find("asked"), std::string::npos) << log();
        EXPECT_FALSE(fs::exists(token));
    }
}

TEST_F(PortalWaitsTest, AShortcutBindingTheDesktopLeavesOpenHoldsUpNeitherTheKeyGrabNorAChange) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    // As a desktop that asks the user to confirm and is never answered.
    leave_unanswered("BindShortcuts");
    auto desktop = platform::open_portal_hotkey_service({10min, 60s});
    ASSERT_TRUE(desktop) << desktop.error().chained();
    ASSERT_NE(desktop->get(), nullptr);
    auto grab = platform::make_x11_hotkey_service();
    ASSERT_TRUE(grab) << grab.error().chained();
    HotkeyPair pair(std::move(*grab), std::move(*desktop));

    std::uint32_t presses = 0;
    const auto pumped_until = [&](auto condition) {
        return eventually([&] {
            presses += pair.pump();
            return condition();
        });
    };
    const auto press = [](const char* keys) {
        auto pressed = run_process(Command{"xdotool", {"key", keys}, {}, {}});
        ASSERT_TRUE(pressed && pressed->status.success());
    };

    std::expected<void, platform::HotkeyFailure> registered;
    finishes_within(60s, "registering the hotkey", [&] { registered = pair.register_hotkey(0, 0x78); });  // F9
    ASSERT_TRUE(registered) << registered.error().error.chained();
    ASSERT_TRUE(pumped_until([&] { return log().find("unanswered BindShortcuts") != std::string::npos; })) << log();
    press("F9");
    ASSERT_TRUE(pumped_until([&] { return presses >= 1; }));
    EXPECT_EQ(presses, 1u);

    // A change while the desktop still asks: the new key holds at once, the
    // old one is let go, and the open request is withdrawn.
    finishes_within(60s, "changing the hotkey", [&] {
        (void)pair.unregister_hotkey();
        registered = pair.register_hotkey(0, 0x79);  // F10
    });
    ASSERT_TRUE(registered) << registered.error().error.chained();
    ASSERT_TRUE(pumped_until([&] { return count_of(log(), "unanswered BindShortcuts") == 2; })) << log();
    EXPECT_TRUE(pumped_until([&] { return log().find("closed BindShortcuts") != std::string::npos; })) << log();
    presses = 0;
    press("F9");
    press("F10");
    ASSERT_TRUE(pumped_until([&] { return presses >= 1; }));
    EXPECT_EQ(presses, 1u);
    EXPECT_FALSE(pair.settled()) << "the grab held the hotkey all along";

    // Once the desktop answers, its own press arrives too.
    fs::remove(control() / "unanswered");
    (void)pair.unregister_hotkey();
    ASSERT_TRUE(pair.register_hotkey(0, 0x7A));  // F11
    ASSERT_TRUE(pumped_until([&] { return log().find("bind save-clip trigger=F11") != std::string::npos; })) << log();
    presses = 0;
    auto pressed = run_process(
        Command{"gdbus",
                {"call", "--session", "--dest", "org.freedesktop.impl.portal.desktop.brivettest", "--object-path",
                 "/org/freedesktop/portal/desktop", "--method", "org.brivet.TestGlobalShortcuts.Press", "save-clip"},
                {},
                {}});
    ASSERT_TRUE(pressed && pressed->status.success()) << (pressed ? pressed->err : "");
    EXPECT_NE(pressed->out.find("uint32 1"), std::string::npos) << pressed->out;
    ASSERT_TRUE(pumped_until([&] { return presses >= 1; }));
    EXPECT_EQ(presses, 1u);
}

}  // namespace
}  // namespace brivet
