/*
 * Translates the hotkey's virtual-key codes and modifier flags into the keysyms and core modifier
 * bits that an X key grab needs. Both functions are plain lookups with no connection or shared
 * state.
 */
#include "platform/linux/x11_hotkey_keys.hpp"

#include <xcb/xproto.h>

#include "platform/hotkeys.hpp"

namespace brivet::platform::x11 {

std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t vk) {
    // Both sides number the function keys in one unbroken run, so an offset maps them: 0x72 gives
    // 0xffbe + 2 = 0xffc0.
    if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70);  // F1..F24
    // 'Q' (0x51) becomes 'q' (0x71); Shift is carried only by the modifier mask, never by the
    // keysym.
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';          // the unshifted letter
    if (vk >= '0' && vk <= '9') return vk;
    switch (vk) {
        case 0x20:
            return 0x0020;  // space
        case 0x21:
            return 0xff55;  // Prior (Page Up)
        case 0x22:
            return 0xff56;  // Next (Page Down)
        case 0x23:
            return 0xff57;  // End
        case 0x24:
            return 0xff50;  // Home
        case 0x2D:
            return 0xff63;  // Insert
        case 0x2E:
            return 0xffff;  // Delete
        default:
            return std::nullopt;
    }
}

// Flags with no mapping are dropped, and 0 yields an empty mask, which is a grab with no modifier
// held.
std::uint16_t modifier_mask(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
    if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModWin) mask |= XCB_MOD_MASK_4;
    return mask;
}

}  // namespace brivet::platform::x11
