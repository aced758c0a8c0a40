// The hotkey grab on the private X display, pressed with xdotool (XTEST).
#include "platform/linux/x11_hotkey_service.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/process.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_hotkey_keys.hpp"
#include "platform/linux/x11_key_repeat.hpp"

namespace brivet::platform {
namespace {

using namespace std::chrono_literals;

// An ASSERT here returns only from this helper. The test that called it goes on.
void xdotool(std::vector<std::string> args) {
    Command c = command_for("xdotool");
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
    // One last pump after the deadline counts events that arrived between the final loop check and
    // the end of the span.
    return total + s.pump();
}

class X11HotkeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp skips the test body too.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    }
};

TEST_F(X11HotkeyTest, OnePressPerPressAndOneForAHeldKey) {
    auto service = make_x11_hotkey_service();
    ASSERT_TRUE(service) << fmt::format("{:#}", service.error());
    // Control+Shift+S is the only combination the checks below count.
    ASSERT_TRUE((*service)->register_hotkey(kModControl | kModShift, 'S'));
    xdotool({"key", "ctrl+shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 1u);
    // Each of these two lacks one of the registered modifiers, so neither may count.
    xdotool({"key", "ctrl+s"});  // not the combination
    xdotool({"key", "shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 0u);
    // Held for longer than the keyboard's repeat delay.
    xdotool({"keydown", "ctrl+shift+s"});
    std::this_thread::sleep_for(900ms);
    xdotool({"keyup", "ctrl+shift+s"});
    // A hold long enough for the server to repeat the key must still count as a single press.
    EXPECT_EQ(presses_within(**service, 300ms), 1u);
    // One xdotool run taps the combination three times. Each tap is a full press and release, so
    // three presses are counted.
    xdotool({"key", "ctrl+shift+s", "ctrl+shift+s", "ctrl+shift+s"});
    EXPECT_EQ(presses_within(**service, 300ms), 3u);
    // After the grab is released, the combination no longer counts. A second unregister with
    // nothing registered reports failure.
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
    // Caps Lock is on during this press. A grab made with no modifiers must still catch F9 while
    // the lock modifier is set.
    xdotool({"key", "F9"});
    xdotool({"key", "Caps_Lock"});
    EXPECT_EQ(presses_within(**service, 300ms), 1u);
}

// Two services are two separate X clients, so the second grab of the same combination is refused
// by the server.
TEST_F(X11HotkeyTest, ACombinationHeldByAnotherClientIsTaken) {
    auto first = make_x11_hotkey_service();
    auto second = make_x11_hotkey_service();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE((*first)->register_hotkey(kModAlt, 0x79));  // Alt+F10
    auto refused = (*second)->register_hotkey(kModAlt, 0x79);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HotkeyFailure::Kind::taken);
    // The error text carries the X error's name, BadAccess.
    EXPECT_NE(refused.error().error.outermost().find("BadAccess"), std::string::npos);
    // Once released by the first, the second gets it.
    ASSERT_TRUE((*first)->unregister_hotkey());
    EXPECT_TRUE((*second)->register_hotkey(kModAlt, 0x79));
}

// A virtual key with no keysym mapping fails as not_understood, which is a different kind from a
// combination held by another client.
TEST_F(X11HotkeyTest, AKeyWithoutAnXCounterpartIsNotUnderstood) {
    auto service = make_x11_hotkey_service();
    ASSERT_TRUE(service);
    auto refused = (*service)->register_hotkey(0, 0x99);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HotkeyFailure::Kind::not_understood);
}

// A held key, seen by a plain client that grabbed it: with detectable
// auto-repeat the server repeats the press only, and the one release comes
// with the real release.
TEST_F(X11HotkeyTest, HeldKeyRepeatsItsPressWithoutReleases) {
    auto conn = x11::Connection::open();
    ASSERT_TRUE(conn) << fmt::format("{:#}", conn.error());
    // Detectable auto-repeat has to be turned on before the key is held. Otherwise every repeated
    // press would arrive with its own release.
    auto enabled = x11::enable_detectable_auto_repeat(conn->get());
    ASSERT_TRUE(enabled) << fmt::format("{:#}", enabled.error());
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn->get());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc4);  // F7
    ASSERT_TRUE(codes && *codes != XCB_NO_SYMBOL);
    const xcb_keycode_t f7 = codes[0];
    // The keycode list is freed with std::free, and the key symbols table is freed once the
    // keycode has been read.
    std::free(codes);
    xcb_key_symbols_free(symbols);
    // The grab is on the root window for F7 with no modifiers, in asynchronous modes.
    // xcb_request_check yields the error, if any, and XcbReply owns it.
    XcbReply<xcb_generic_error_t> refused(xcb_request_check(
        conn->get(),
        xcb_grab_key_checked(conn->get(), 1, conn->root(), 0, f7, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    ASSERT_FALSE(refused);

    int presses = 0, releases = 0;
    auto drain = [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn->get())) {
            // Masking with 0x7f clears the high bit that X sets on events delivered through
            // SendEvent, so those are typed like real ones.
            const std::uint8_t type = e->response_type & 0x7f;
            // Only events for F7's keycode are counted.
            if (type == XCB_KEY_PRESS && reinterpret_cast<xcb_key_press_event_t*>(e)->detail == f7) ++presses;
            if (type == XCB_KEY_RELEASE && reinterpret_cast<xcb_key_release_event_t*>(e)->detail == f7) ++releases;
            std::free(e);
        }
    };
    xdotool({"keydown", "F7"});
    // Wait until the server has repeated the press a few times.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The loop polls every 5 ms until four presses arrive or 20 s pass.
    while (presses < 4 && std::chrono::steady_clock::now() < deadline) {
        drain();
        std::this_thread::sleep_for(5ms);
    }
    xdotool({"keyup", "F7"});
    EXPECT_GE(presses, 4) << "the key did not repeat while held";
    // This is checked before draining again, so it covers only events read while the key was held.
    EXPECT_EQ(releases, 0) << "releases came while the key was held";
    const auto release_deadline = std::chrono::steady_clock::now() + 20s;
    // Drains until the single release of the keyup arrives, or 20 s pass.
    while (releases == 0 && std::chrono::steady_clock::now() < release_deadline) {
        drain();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(releases, 1);
}

// The service, pumped as often as it can be while a key repeats: one press.
TEST_F(X11HotkeyTest, HeldKeyPumpedBetweenEveryEventIsOnePress) {
    auto service = make_x11_hotkey_service();
    ASSERT_TRUE(service);
    ASSERT_TRUE((*service)->register_hotkey(0, 0x77));  // F8
    xdotool({"keydown", "F8"});
    std::uint32_t presses = 0;
    const auto end = std::chrono::steady_clock::now() + 1500ms;  // past the repeat delay
    while (std::chrono::steady_clock::now() < end) presses += (*service)->pump();
    xdotool({"keyup", "F8"});
    // The presses seen while held, plus any counted after the release, must total exactly one.
    EXPECT_EQ(presses + presses_within(**service, 300ms), 1u);
}

TEST(X11HotkeyKeys, MapsVirtualKeysAndModifiers) {
    // F1 (0x70) through F24 (0x87) map to consecutive function keysyms.
    EXPECT_EQ(x11::keysym_for_virtual_key(0x70), 0xffbeu);  // F1
    EXPECT_EQ(x11::keysym_for_virtual_key(0x87), 0xffd5u);  // F24
    // Letters map to the lowercase keysym, and digits map to themselves.
    EXPECT_EQ(x11::keysym_for_virtual_key('A'), static_cast<std::uint32_t>('a'));
    EXPECT_EQ(x11::keysym_for_virtual_key('7'), static_cast<std::uint32_t>('7'));
    EXPECT_EQ(x11::keysym_for_virtual_key(0x21), 0xff55u);
    EXPECT_EQ(x11::keysym_for_virtual_key(0x2E), 0xffffu);
    // This key has no mapping, so the result is empty.
    EXPECT_EQ(x11::keysym_for_virtual_key(0x1B), std::nullopt);
    // The masks are X's: Shift 0x1, Control 0x4, Mod1 0x8 for Alt and Mod4 0x40 for Win.
    EXPECT_EQ(x11::modifier_mask(kModAlt | kModControl | kModShift | kModWin), 0x8 | 0x4 | 0x1 | 0x40);
}

}  // namespace
}  // namespace brivet::platform
