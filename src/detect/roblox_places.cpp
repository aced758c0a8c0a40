/*
 * Answers the name of the Roblox experience being played, with three caches. current_place_name
 * reuses a log scan taken under two seconds ago; otherwise it scans the logs and stores the
 * result, even an empty one. lookup_place_name then serves a name already known. Failing that,
 * when web access is allowed and the id has not failed within the last ten seconds, it asks the
 * web API in two steps, place to universe and universe to game name. Names are kept for the
 * object's life, and failures are kept with their time.
 */
#include "detect/roblox_places.hpp"

#include <fmt/format.h>

#include "detect/roblox_logs.hpp"
#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace {

// A scan result, whether found or not, is reused only while it is less than two seconds old.
constexpr std::chrono::seconds place_scan_fresh{2};
// After a failed fetch, the same place id is not asked for again until ten seconds have passed.
constexpr std::chrono::seconds failure_quiet{10};

}  // namespace

RobloxPlaces::RobloxPlaces(std::function<std::optional<fs::path>()> logs_folder, RobloxWebApi web, Clock now)
    : logs_folder_(std::move(logs_folder)), web_(std::move(web)), now_(std::move(now)) {}

std::optional<std::uint64_t> RobloxPlaces::find_place_id() { return find_roblox_place_id(logs_folder_()); }

void RobloxPlaces::store_place_id(std::optional<std::uint64_t> id) {
    const auto at = now_();
    std::lock_guard lock(scan_mutex_);
    scan_ = PlaceScan{at, id};
}

void RobloxPlaces::reset_place_cache() {
    std::lock_guard lock(scan_mutex_);
    scan_.reset();
}

std::optional<std::string> RobloxPlaces::current_place_name(bool allow_web) {
    // The outer optional says whether a fresh scan exists. The inner one is that scan's id, which
    // may be none, so a scan that found nothing is reused too.
    std::optional<std::optional<std::uint64_t>> cached;
    {
        std::lock_guard lock(scan_mutex_);
        if (scan_ && now_() - scan_->at < place_scan_fresh) cached = scan_->id;
    }
    std::optional<std::uint64_t> id;
    if (cached) {
        id = *cached;
    } else {
        id = find_place_id();
        // Storing none as well keeps a folder with no place mention from being rescanned on every
        // call within the fresh window.
        store_place_id(id);
    }
    if (!id) return std::nullopt;
    return lookup_place_name(*id, allow_web);
}

std::optional<std::string> RobloxPlaces::lookup_place_name(std::uint64_t place_id, bool allow_web) {
    {
        std::lock_guard lock(names_mutex_);
        // Names never expire, and a known name is returned even when allow_web is false.
        if (auto it = names_.find(place_id); it != names_.end()) return it->second;
    }
    if (!allow_web) return std::nullopt;
    {
        std::lock_guard lock(failures_mutex_);
        if (auto it = failures_.find(place_id);
            it != failures_.end() &&
            std::chrono::duration_cast<std::chrono::seconds>(now_() - it->second) < failure_quiet) {
            return std::nullopt;
        }
    }
    auto name = fetch_place_name(place_id);
    if (name) {
        std::lock_guard lock(names_mutex_);
        names_[place_id] = *name;
        return name;
    }
    const auto at = now_();
    std::lock_guard lock(failures_mutex_);
    failures_[place_id] = at;
    return std::nullopt;
}

std::optional<std::string> RobloxPlaces::fetch_place_name(std::uint64_t place_id) {
    // Without a fetcher every lookup fails, so the caller records a failure time for the id.
    if (!web_.fetch_json) return std::nullopt;
    auto universe =
        web_.fetch_json(fmt::format("https://{}/universes/v1/places/{}/universe", web_.universes_host, place_id));
    if (!universe || !universe->is_object()) return std::nullopt;
    auto uid = universe->find("universeId");
    if (uid == universe->end()) return std::nullopt;
    std::uint64_t universe_id = 0;
    // The universe id may parse as an unsigned or a signed JSON integer; a negative, fractional or
    // non-number value gives none.
    if (uid->is_number_unsigned()) {
        universe_id = uid->get<std::uint64_t>();
    } else if (uid->is_number_integer() && uid->get<std::int64_t>() >= 0) {
        universe_id = static_cast<std::uint64_t>(uid->get<std::int64_t>());
    } else {
        return std::nullopt;
    }

    auto games = web_.fetch_json(fmt::format("https://{}/v1/games?universeIds={}", web_.games_host, universe_id));
    if (!games || !games->is_object()) return std::nullopt;
    auto data = games->find("data");
    // Only the first entry of "data" is read; an empty array gives none.
    if (data == games->end() || !data->is_array() || data->empty()) return std::nullopt;
    const Json& first = (*data)[0];
    if (!first.is_object()) return std::nullopt;
    auto name = first.find("name");
    if (name == first.end() || !name->is_string()) return std::nullopt;
    const std::string trimmed(trim_unicode_space(name->get_ref<const std::string&>()));
    // A name made only of white space counts as no name and is recorded as a failure.
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace brivet::detect
