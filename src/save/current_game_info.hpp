// The game the watcher announced last and its icon, which the save worker
// puts on its notices. Both texts are empty when no watched game runs (or
// none has been seen yet).
#pragma once

#include <string>

namespace brivet {

struct CurrentGameInfo {
    std::string game;
    std::string icon;  // path of the cached icon PNG, or empty
    bool operator==(const CurrentGameInfo&) const = default;
};

}  // namespace brivet
