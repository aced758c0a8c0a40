/*
 * Implements the global hotkey on X by grabbing one key on the root window and counting its
 * presses from polled key events. register_hotkey resolves the virtual key to every keycode that
 * carries its keysym and grabs each one under the modifier mask combined with each
 * CapsLock/NumLock variant; if the server refuses any grab, all grabs are rolled back. pump drains
 * the queued events and counts a press only when the key goes from released to held, folding
 * auto-repeat release/press pairs away. The grab list, the keycode list and the held flag are
 * shared between these calls, and unregister_hotkey clears all three together.
 */
#include "platform/linux/x11_hotkey_service.hpp"

#include <fmt/format.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <vector>

#include "base/log.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_hotkey_keys.hpp"
#include "platform/linux/x11_key_repeat.hpp"

namespace brivet::platform {
namespace {

// A grab must also match with CapsLock and NumLock (Mod2) on.
constexpr std::array<std::uint16_t, 4> kLockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// One grab exactly as sent to the server, kept so that unregister_hotkey can ungrab the same
// keycode and modifier pair.
struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

class X11HotkeyService : public HotkeyService {
public:
    // The keysym table may come back null; register_hotkey checks for that and then fails as
    // not_understood.
    explicit X11HotkeyService(x11::Connection conn)
        : conn_(std::move(conn)), symbols_(xcb_key_symbols_alloc(conn_.get())) {
        // A held key then repeats its press only, so it can never read as a
        // second press; without XKB the release/press pairs below still tell.
        if (auto repeat = x11::enable_detectable_auto_repeat(conn_.get()); !repeat) {
            log::warn("brivet::capture::hotkey", "held keys are told apart by timing only: {:#}", repeat.error());
        }
    }
    // Releases any grabs before the keysym table is freed; the result is dropped because a
    // destructor cannot report it.
    ~X11HotkeyService() override {
        if (!grabs_.empty()) (void)unregister_hotkey();
        if (symbols_) xcb_key_symbols_free(symbols_);
    }

    std::expected<void, HotkeyFailure> register_hotkey(std::uint32_t modifiers, std::uint32_t key) override {
        auto keysym = x11::keysym_for_virtual_key(key);
        if (!keysym) {
            return std::unexpected(HotkeyFailure{HotkeyFailure::Kind::not_understood,
                                                 Error(fmt::format("no X key for virtual key {:#04x}", key))});
        }
        // A keysym can sit on several physical keys, and each of them is grabbed so that any one
        // of them triggers the hotkey.
        std::vector<xcb_keycode_t> keycodes;
        if (xcb_keycode_t* codes = symbols_ ? xcb_key_symbols_get_keycode(symbols_, *keysym) : nullptr) {
            // The list ends at XCB_NO_SYMBOL and is released with std::free once it has been
            // copied.
            for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) keycodes.push_back(*c);
            std::free(codes);
        }
        if (keycodes.empty()) {
            return std::unexpected(
                HotkeyFailure{HotkeyFailure::Kind::not_understood,
                              Error(fmt::format("the keyboard has no key for keysym {:#x}", *keysym))});
        }
        const std::uint16_t mask = x11::modifier_mask(modifiers);
        // Send every grab, then collect the answers: one round trip.
        std::vector<std::pair<Grab, xcb_void_cookie_t>> sent;
        // Each keycode gets one grab per lock variant, so two keycodes make eight requests.
        for (xcb_keycode_t code : keycodes) {
            for (std::uint16_t lock : kLockVariants) {
                const Grab g{code, static_cast<std::uint16_t>(mask | lock)};
                // owner_events is set, and both modes are async so that neither the keyboard nor
                // the pointer freezes while the grab is active.
                sent.emplace_back(g, xcb_grab_key_checked(conn_.get(), 1, conn_.root(), g.modifiers, g.keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        std::optional<Error> failure;
        bool held_by_another = false;
        // Only grabs the server accepted are added to grabs_, so the rollback below ungrabs just
        // those.
        for (auto& [grab, cookie] : sent) {
            XcbReply<xcb_generic_error_t> error(xcb_request_check(conn_.get(), cookie));
            if (!error) {
                grabs_.push_back(grab);
                continue;
            }
            // BadAccess: another client holds the combination.
            held_by_another = held_by_another || error->error_code == XCB_ACCESS;
            // The first error is the one reported; later errors only feed held_by_another.
            if (!failure) failure = Error(x11::describe_x_error(*error));
        }
        if (!failure && conn_.broken()) failure = Error("the connection to the X display broke");
        if (failure) {
            // Any refusal leaves the shortcut unusable. Release what we got.
            (void)unregister_hotkey();
            // The result is taken when any refusal was BadAccess, even if other grabs failed for
            // other reasons; otherwise it is refused.
            const auto kind = held_by_another ? HotkeyFailure::Kind::taken : HotkeyFailure::Kind::refused;
            return std::unexpected(HotkeyFailure{kind, std::move(*failure)});
        }
        // keycodes_ is set only on success, and pump matches incoming events against it.
        keycodes_ = std::move(keycodes);
        return {};
    }

    // The state is cleared before the answers are checked, so the hotkey counts as released even
    // when an ungrab fails.
    Result<void> unregister_hotkey() override {
        // Calling this with nothing registered fails; the destructor avoids that by checking
        // grabs_ first.
        if (grabs_.empty()) return fail("no hotkey is registered");
        std::vector<xcb_void_cookie_t> cookies;
        for (const Grab& g : grabs_) {
            cookies.push_back(xcb_ungrab_key_checked(conn_.get(), g.keycode, conn_.root(), g.modifiers));
        }
        grabs_.clear();
        keycodes_.clear();
        held_ = false;
        std::optional<Error> failure;
        for (auto cookie : cookies) {
            XcbReply<xcb_generic_error_t> error(xcb_request_check(conn_.get(), cookie));
            if (error && !failure) failure = Error(x11::describe_x_error(*error));
        }
        if (failure) return fail(std::move(*failure).context("could not release the hotkey"));
        return {};
    }

    // The whole queue is drained first so that a release can be compared with the event that
    // follows it.
    std::uint32_t pump() override {
        std::vector<XcbReply<xcb_generic_event_t>> events;
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_.get())) events.emplace_back(e);
        std::uint32_t presses = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // The top bit marks events sent by another client; masking it treats those events like
            // the server's own.
            const std::uint8_t type = events[i]->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(events[i].get());
                // Keys that are not part of the hotkey are skipped and leave held_ unchanged.
                if (!is_ours(press->detail)) continue;
                // Held down: the keyboard repeats; one press until release.
                if (!held_) ++presses;
                held_ = true;
            } else if (type == XCB_KEY_RELEASE) {
                auto* release = reinterpret_cast<xcb_key_release_event_t*>(events[i].get());
                if (!is_ours(release->detail)) continue;
                // Auto-repeat sends a release and a press with the same time.
                if (i + 1 < events.size() && (events[i + 1]->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto* next = reinterpret_cast<xcb_key_press_event_t*>(events[i + 1].get());
                    // A real release followed by a new press carries different times, so it ends
                    // the hold and the next press counts.
                    if (next->detail == release->detail && next->time == release->time) {
                        // Skipping the paired press keeps held_ true, so the repeat adds nothing.
                        ++i;
                        continue;
                    }
                }
                held_ = false;
            }
        }
        return presses;
    }

private:
    // The list holds one entry per key that carries the keysym, so a linear scan is enough.
    bool is_ours(xcb_keycode_t code) const {
        for (auto k : keycodes_) {
            if (k == code) return true;
        }
        return false;
    }

    x11::Connection conn_;
    xcb_key_symbols_t* symbols_;
    std::vector<Grab> grabs_;
    std::vector<xcb_keycode_t> keycodes_;
    // True from a counted press until a real release; unregister_hotkey resets it.
    bool held_ = false;
};

}  // namespace

// Each service opens its own display connection and owns it for its whole lifetime.
Result<std::unique_ptr<HotkeyService>> make_x11_hotkey_service() {
    auto conn = x11::Connection::open();
    if (!conn) return fail(std::move(conn.error()));
    return std::unique_ptr<HotkeyService>(new X11HotkeyService(std::move(*conn)));
}

}  // namespace brivet::platform
