/*
 * Builds the trigger by mapping the virtual key to a keysym and asking xkbcommon for the keysym's
 * name. The set modifiers are prefixed in the fixed order CTRL, ALT, SHIFT, LOGO, so control plus
 * shift on a key gives "CTRL+SHIFT+" and then its name.
 */
#include "platform/linux/shortcut_trigger.hpp"

#include <xkbcommon/xkbcommon.h>

#include <array>

#include "platform/hotkeys.hpp"
#include "platform/linux/x11_hotkey_keys.hpp"

namespace brivet::platform {

std::optional<std::string> shortcut_trigger(std::uint32_t modifiers, std::uint32_t key) {
    // X keysyms and xkbcommon's are the same numbers with the same names.
    const auto keysym = x11::keysym_for_virtual_key(key);
    if (!keysym) return std::nullopt;
    std::array<char, 64> name{};
    // A non-positive result means the keysym has no name, and so there is no trigger.
    if (xkb_keysym_get_name(*keysym, name.data(), name.size()) <= 0) return std::nullopt;
    std::string trigger;
    if (modifiers & kModControl) trigger += "CTRL+";
    if (modifiers & kModAlt) trigger += "ALT+";
    if (modifiers & kModShift) trigger += "SHIFT+";
    if (modifiers & kModWin) trigger += "LOGO+";
    return trigger + name.data();
}

}  // namespace brivet::platform
