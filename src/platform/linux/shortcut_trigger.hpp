// The hotkey's portable key model written as a desktop shortcut trigger: the
// form the desktop portal's global shortcuts take ("CTRL+SHIFT+F9": the
// modifiers CTRL, ALT, SHIFT and LOGO, then the key's xkbcommon keysym name,
// joined by "+").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivet::platform {

// None when the virtual-key code has no keysym.
std::optional<std::string> shortcut_trigger(std::uint32_t modifiers, std::uint32_t key);

}  // namespace brivet::platform
