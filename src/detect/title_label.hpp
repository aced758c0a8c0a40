// The game label a window title gives when no game is detected.
#pragma once

#include <string>

namespace brivet::detect {

// Without a " - Roblox" / " | Roblox" ending, cut before the first '|' or
// '-', trimmed: "Obby Run - Roblox" -> "Obby Run". May be empty.
std::string game_label_from_title(const std::string& title);

}  // namespace brivet::detect
