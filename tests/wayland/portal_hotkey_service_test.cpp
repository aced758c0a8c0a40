// Where the desktop offers no GlobalShortcuts portal, opening the portal's
// hotkey service answers "none" and is no error: no session bus, a bus with
// no portal, or the real portal front end whose back end does not declare
// global shortcuts. The same front end with a back end that does declare
// them gives a service, so the "none" above comes from the missing
// interface, not from a broken set-up.
#include "platform/linux/portal_hotkey_service.hpp"

#include <gtest/gtest.h>

#include "wayland/private_portal_desktop.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;
using namespace std::chrono_literals;

TEST(PortalHotkeyService, NoneWhereTheDesktopOffersNoGlobalShortcuts) {
    if (!fs::exists(kFrontEnd)) GTEST_SKIP() << "needs xdg-desktop-portal (scripts/setup installs it)";
    ScratchDir dir;
    fs::create_directories(dir / "control");
    {
        const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "nobody-listens").string());
        auto opened = platform::open_portal_hotkey_service();
        ASSERT_TRUE(opened) << opened.error().chained();
        EXPECT_EQ(opened->get(), nullptr) << "no session bus";
    }
    const PrivateBus bus(dir.path());
    const ScopedEnv on_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
    {
        auto opened = platform::open_portal_hotkey_service();
        ASSERT_TRUE(opened) << opened.error().chained();
        EXPECT_EQ(opened->get(), nullptr) << "no portal on the bus";
    }
    {
        const PortalDesktop desktop(bus, dir.path(), "org.freedesktop.impl.portal.ScreenCast");
        auto opened = platform::open_portal_hotkey_service();
        ASSERT_TRUE(opened) << opened.error().chained();
        EXPECT_EQ(opened->get(), nullptr) << "a portal without global shortcuts";
    }
    {
        const PortalDesktop desktop(
            bus, dir.path(), "org.freedesktop.impl.portal.ScreenCast;org.freedesktop.impl.portal.GlobalShortcuts");
        auto opened = platform::open_portal_hotkey_service();
        ASSERT_TRUE(opened) << opened.error().chained();
        EXPECT_NE(opened->get(), nullptr) << "a portal with global shortcuts";
    }
}

}  // namespace
}  // namespace brivet
