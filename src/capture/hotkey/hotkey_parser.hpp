// The global hotkey as text ("F9", "Ctrl+Shift+S") turned into modifier flags
// and a virtual-key code. The codes are the portable model of a hotkey; each
// platform's hotkey service maps them to its own keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.hpp"

namespace brivet {

namespace hotkey_mod {
inline constexpr std::uint32_t alt = 0x1;
inline constexpr std::uint32_t control = 0x2;
inline constexpr std::uint32_t shift = 0x4;
inline constexpr std::uint32_t win = 0x8;
}  // namespace hotkey_mod

struct ParsedHotkey {
    std::uint32_t modifiers = 0;  // hotkey_mod flags, OR-ed
    std::uint32_t key = 0;        // virtual-key code: 0x70..0x87 F1..F24, 'A'..'Z', '0'..'9', ...
    bool operator==(const ParsedHotkey&) const = default;
};

// Fails with "no key given", "more than one non-modifier key" or
// `unknown key "{piece}"` (the piece lower-cased and trimmed).
Result<ParsedHotkey> parse_hotkey(std::string_view text);

}  // namespace brivet
