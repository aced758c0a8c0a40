// What recording asks of game detection and cloud storage: the window in
// front for a save's name, the game for the status and the notices, and
// whether uploading is set up. Start-up fills these in; empty ones answer
// "nothing known".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/config.hpp"
#include "save/current_game_info.hpp"
#include "save/foreground_info.hpp"

namespace brivet {

struct RecordingServices {
    std::shared_ptr<ForegroundInfo> foreground = std::make_shared<NoForegroundInfo>();
    // The game in front without web look-ups; none when nothing is named.
    std::function<std::optional<std::string>()> status_game_name;
    // Whether uploading is usable with these cloud settings.
    std::function<bool(const CloudConfig&)> cloud_is_configured;
    // A copy of the current-game slot.
    std::function<CurrentGameInfo()> current_game;
};

}  // namespace brivet
