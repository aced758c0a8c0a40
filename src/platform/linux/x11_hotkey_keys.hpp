// The hotkey's portable key model (modifier flags and virtual-key codes)
// mapped to X keysyms and modifier masks.
#pragma once

#include <cstdint>
#include <optional>

namespace brivet::platform::x11 {

// The keysym for a virtual-key code, none when the code has no counterpart.
std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t vk);

// Alt → Mod1, Control → Control, Shift → Shift, Win → Mod4.
std::uint16_t modifier_mask(std::uint32_t modifiers);

}  // namespace brivet::platform::x11
