// Names of Roblox places, as the foreground naming and the game watcher ask
// for them. RobloxPlaces is the real one; tests give their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivet::detect {

// The Roblox client's executable name.
inline constexpr const char* roblox_player_exe = "RobloxPlayerBeta.exe";

class PlaceNames {
public:
    virtual ~PlaceNames() = default;
    // Searches the player's logs for the newest place id, without any cache.
    virtual std::optional<std::uint64_t> find_place_id() = 0;
    // Stores a search result with the current time in the place-id cache.
    virtual void store_place_id(std::optional<std::uint64_t> id) = 0;
    // Empties the place-id cache.
    virtual void reset_place_cache() = 0;
    // The name of the place being played, through the place-id cache (fresh
    // for 2 s). Without allow_web only names already known are answered.
    virtual std::optional<std::string> current_place_name(bool allow_web) = 0;
    // The name of a place, through the name cache and the failure map.
    virtual std::optional<std::string> lookup_place_name(std::uint64_t place_id, bool allow_web) = 0;
};

}  // namespace brivet::detect
