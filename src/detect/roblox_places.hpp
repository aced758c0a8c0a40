// Roblox place names: the place being played from the player's logs, and its
// experience's name from the Roblox web API, with the three process-wide
// caches that keep log scans and web requests few. Each cache has its own
// mutex; none is held while logs are read or a request runs, and no two are
// held together.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/json.hpp"
#include "detect/place_names.hpp"

namespace brivet::detect {

namespace fs = std::filesystem;

struct RobloxWebApi {
    std::string universes_host = "apis.roblox.com";
    std::string games_host = "games.roblox.com";
    // GET of an https URL answering parsed JSON, or none on any failure.
    std::function<std::optional<Json>(const std::string& url)> fetch_json;
};

// GET through the program's HTTP layer, bounded like every small look-up
// (5 s in all, 1 MiB); none on any failure or a status outside 2xx.
std::optional<Json> fetch_json_over_https(const std::string& url);

class RobloxPlaces : public PlaceNames {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `logs_folder` answers the folder to search on each scan.
    RobloxPlaces(
        std::function<std::optional<fs::path>()> logs_folder, RobloxWebApi web,
        Clock now = [] { return std::chrono::steady_clock::now(); });

    std::optional<std::uint64_t> find_place_id() override;
    void store_place_id(std::optional<std::uint64_t> id) override;
    void reset_place_cache() override;
    std::optional<std::string> current_place_name(bool allow_web) override;
    std::optional<std::string> lookup_place_name(std::uint64_t place_id, bool allow_web) override;

private:
    std::optional<std::string> fetch_place_name(std::uint64_t place_id);

    std::function<std::optional<fs::path>()> logs_folder_;
    RobloxWebApi web_;
    Clock now_;

    struct PlaceScan {
        std::chrono::steady_clock::time_point at;
        std::optional<std::uint64_t> id;
    };
    std::mutex scan_mutex_;
    std::optional<PlaceScan> scan_;

    std::mutex names_mutex_;
    std::unordered_map<std::uint64_t, std::string> names_;

    std::mutex failures_mutex_;
    std::unordered_map<std::uint64_t, std::chrono::steady_clock::time_point> failures_;
};

}  // namespace brivet::detect
