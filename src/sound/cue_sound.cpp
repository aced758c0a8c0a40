/*
 * Maps each cue to a name by its enum value and back, and derives its file name from that name.
 */
#include "sound/cue_sound.hpp"

#include <array>
#include <cctype>

#include "base/ascii_text.hpp"

namespace brivet {

namespace {
// The order must follow the enum's values, since both directions index this array with the enum
// cast to an integer.
constexpr std::array<std::string_view, 7> kNames = {"shutter", "thump", "bloom", "wood", "swell", "arcade", "error"};
}

std::string_view cue_name(CueSound cue) { return kNames[static_cast<std::size_t>(cue)]; }

CueSound cue_from_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (lower == kNames[i]) return static_cast<CueSound>(i);
    }
    return CueSound::bloom;
}

std::string cue_file_name(CueSound cue) { return "cue-" + std::string(cue_name(cue)) + ".wav"; }

}  // namespace brivet
