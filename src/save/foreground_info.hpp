// What a save asks about the window in front: its title and the game label
// (from the game detector, web look-ups allowed, else from the title). Either
// may be absent.
#pragma once

#include <optional>
#include <string>

namespace brivet {

class ForegroundInfo {
public:
    virtual ~ForegroundInfo() = default;
    virtual std::optional<std::string> foreground_title() = 0;
    virtual std::optional<std::string> foreground_game_name() = 0;
};

// Knows nothing: no window in front, no game.
class NoForegroundInfo : public ForegroundInfo {
public:
    std::optional<std::string> foreground_title() override { return std::nullopt; }
    std::optional<std::string> foreground_game_name() override { return std::nullopt; }
};

}  // namespace brivet
