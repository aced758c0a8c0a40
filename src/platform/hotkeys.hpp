// One global keyboard shortcut, registered, pumped and released on a single
// thread (the recorder thread).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/error.hpp"

namespace brivet::platform {

// Modifier flags of a shortcut; the same values the hotkey parser produces.
inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModWin = 0x8;

struct HotkeyFailure {
    enum class Kind {
        taken,           // another program holds the combination
        not_understood,  // the key has no counterpart on this keyboard
        refused,         // the display refused the grab for another reason, or its connection broke
        pending,         // asked for; the desktop answers later (it may ask the user first): see settled()
    };
    Kind kind;
    Error error;  // the reason, for the log
};

class HotkeyService {
public:
    virtual ~HotkeyService() = default;

    // Registers the shortcut: `modifiers` from the kMod* flags, `key` a
    // virtual-key code as the hotkey parser gives it (0x70 = F1, 0x41 = A,
    // ...). Holding the keys down counts as one press. At most one shortcut
    // is registered at a time; register it only after unregister().
    virtual std::expected<void, HotkeyFailure> register_hotkey(std::uint32_t modifiers, std::uint32_t key) = 0;

    // Releases the registered shortcut (or withdraws a pending one); an error
    // when none is registered or the release failed.
    virtual Result<void> unregister_hotkey() = 0;

    // Handles every pending input event without waiting and answers how many
    // presses of the registered shortcut arrived since the last call.
    virtual std::uint32_t pump() = 0;

    // The outcome of a registration that answered `pending`, once pump() has
    // seen it come; handed over once. Nothing while it is still awaited, or
    // when nothing was pending.
    virtual std::optional<std::expected<void, HotkeyFailure>> settled() { return std::nullopt; }
};

}  // namespace brivet::platform
