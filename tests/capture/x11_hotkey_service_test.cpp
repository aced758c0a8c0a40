// The hotkey grab on the private X display, pressed with xdotool (XTEST).
#include "platform/linux/x11_hotkey_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/process.hpp"
#include "platform/linux/x11_hotkey_keys.hpp"

namespace brivet::platform {
namespace {

using namespace std::chrono_literals;

void xdotool(std::vector<std::string> args) {
    Command c = hidden_command("xdotool");
    c.args = std::move(args);
    auto r = run_process(c);
    ASSERT_TRUE(r && r->status.success()) << c.describe();
}

// Pumps for a while and adds up the presses seen.
std::uint32_t presses_within(HotkeyService& s, std::chrono::milliseconds span) {
    std::uint32_t total = 0;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        total += s.pump();
        std::this_thread::sleep_for(15ms);
    }
    return total + s.pump();
}

class X11HotkeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    }
};

TEST_F(X11HotkeyTest, OnePressPerPressAndOneForAHeldKey) {
    auto service = make_x11_hotkey_service();
    ASSERT_TRUE(service) << fmt::format("{:#}", service.error());
    ASSERT_TRUE((*service)->register_hotkey(kModControl | kModShift, 'S'));
    xdotool({"key", "ctrl+shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 1u);
    xdotool({"key", "ctrl+s"});  // not the combination
    xdotool({"key", "shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 0u);
    // Held for longer than the keyboard's repeat delay.
    xdotool({"keydown", "ctrl+shift+s"});
    std::this_thread::sleep_for(900ms);
    xdotool({"keyup", "ctrl+shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 1u);
    xdotool({"key", "ctrl+shift+s", "ctrl+shift+s", "ctrl+shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 3u);
    ASSERT_TRUE((*service)->unregister_hotkey());
    xdotool({"key", "ctrl+shift+s"});
    EXPECT_EQ(presses_within(**service, 200ms), 0u);
    EXPECT_FALSE((*service)->unregister_hotkey());
}

TEST_F(X11HotkeyTest, CapsLockDoesNotHideThePress) {
    auto service = make_x11_hotkey_service();
    ASSERT_TRUE(service);
    auto registered = (*service)->register_hotkey(0, 0x78);  // F9
    ASSERT_TRUE(registered) << fmt::format("{:#}", registered.error().error);
    xdotool({"key", "Caps_Lock"});
    xdotool({"key", "F9"});
    xdotool({"key", "Caps_Lock"});
    EXPECT_EQ(presses_within(**service, 300ms), 1u);
}

TEST_F(X11HotkeyTest, ACombinationHeldByAnotherClientIsTaken) {
    auto first = make_x11_hotkey_service();
    auto second = make_x11_hotkey_service();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE((*first)->register_hotkey(kModAlt, 0x79));  // Alt+F10
    auto refused = (*second)->register_hotkey(kModAlt, 0x79);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HotkeyFailure::Kind::taken);
    EXPECT_NE(refused.error().error.outermost().find("BadAccess"), std::string::npos);
    // Once released by the first, the second gets it.
    ASSERT_TRUE((*first)->unregister_hotkey());
    EXPECT_TRUE((*second)->register_hotkey(kModAlt, 0x79));
}

TEST_F(X11HotkeyTest, AKeyWithoutAnXCounterpartIsNotUnderstood) {
    auto service = make_x11_hotkey_service();
    ASSERT_TRUE(service);
    auto refused = (*service)->register_hotkey(0, 0x99);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HotkeyFailure::Kind::not_understood);
}

TEST(X11HotkeyKeys, MapsVirtualKeysAndModifiers) {
    EXPECT_EQ(x11::keysym_for_virtual_key(0x70), 0xffbeu);  // F1
    EXPECT_EQ(x11::keysym_for_virtual_key(0x87), 0xffd5u);  // F24
    EXPECT_EQ(x11::keysym_for_virtual_key('A'), static_cast<std::uint32_t>('a'));
    EXPECT_EQ(x11::keysym_for_virtual_key('7'), static_cast<std::uint32_t>('7'));
    EXPECT_EQ(x11::keysym_for_virtual_key(0x21), 0xff55u);
    EXPECT_EQ(x11::keysym_for_virtual_key(0x2E), 0xffffu);
    EXPECT_EQ(x11::keysym_for_virtual_key(0x1B), std::nullopt);
    EXPECT_EQ(x11::modifier_mask(kModAlt | kModControl | kModShift | kModWin), 0x8 | 0x4 | 0x1 | 0x40);
}

}  // namespace
}  // namespace brivet::platform
