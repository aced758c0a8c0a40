/*
 * Tests reading Roblox place ids from player log files and naming places through RobloxPlaces.
 * place_id_in_line works on a single line and find_roblox_place_id on a log folder. RobloxPlaces
 * combines a log-folder callback, a RobloxWebApi whose fetch_json is faked by FakeWeb, and an
 * injected steady clock. A name takes two requests, place id to universe id and universe id to
 * game name, and is cached. Failed lookups are not retried for ten seconds, and log scans are
 * cached for two seconds even when they find nothing.
 */
#include "detect/roblox_places.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "detect/roblox_logs.hpp"
#include "support/test_env.hpp"

namespace brivet::detect {
namespace {

namespace fs = std::filesystem;
using brivet::testing::ScratchDir;
using brivet::testing::spit;
using namespace std::chrono_literals;

void write_log(const fs::path& p, const std::string& text, int age_secs) {
    spit(p, text);
    // Backdates the modification time so the logs sort by the ages the test gives.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age_secs));
}

TEST(RobloxLogs, ReadsPlaceIdsFromLines) {
    struct Case {
        const char* line;
        std::optional<std::uint64_t> id;
    };
    // "place" must be lower case. Zero and numbers past 64 bits are rejected, and the 64-bit
    // maximum still parses when followed by a letter. The cases fix which mention wins when a line
    // holds several.
    const Case cases[] = {
        {"joining place 123 at placeid:456", 123},
        {"joining place abc at placeid:456", 456},
        {"placeid: 789", 789},
        {"placeid:0", std::nullopt},
        {"placeid:1234567890123456789012345", std::nullopt},
        {"a place 5 then place 6", 5},
        {"place 5 then place 6", 6},
        {"Place 5", std::nullopt},
        {"placeid:18446744073709551615x", 18446744073709551615ull},
        {"nothing here", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(place_id_in_line(c.line), c.id) << c.line;
}

TEST(RobloxLogs, NewestMentionInTheThreeNewestPlayerLogsWins) {
    ScratchDir dir;
    const fs::path logs = dir / "logs";
    fs::create_directories(logs);
    write_log(logs / "0.1_Player_a.log", "x place 111 y\n", 500);
    write_log(logs / "0.2_Player_b.log", "x place 222 y\r\nx place 333 y\r\nno mention\r\n", 400);
    write_log(logs / "0.3_Player_c.log", "nothing\n", 300);
    write_log(logs / "0.4_player_d.log", "x place 444 y\n", 10);  // lower-case name: not a player log
    write_log(logs / "0.5_Player_e.LOG", "x place 555 y\n", 10);  // capital extension: not read
    // d and e are skipped by name, so the three newest player logs are c, b and a. The newest
    // mention is b's last line, 333, not a's 111.
    EXPECT_EQ(find_roblox_place_id(logs), 333u);

    // Three newer player logs without a mention hide the older ones.
    write_log(logs / "0.6_Player_f.log", "nothing\n", 200);
    // g is newest and not valid text, and its mention is not picked up.
    write_log(logs / "0.7_Player_g.log", "\xff\xfe not text place 999 \n", 100);
    EXPECT_EQ(find_roblox_place_id(logs), std::nullopt);

    EXPECT_EQ(find_roblox_place_id(dir / "missing"), std::nullopt);
    // Both a missing folder and no folder give nothing.
    EXPECT_EQ(find_roblox_place_id(std::nullopt), std::nullopt);
}

TEST(RobloxLogs, FolderComesFromLocalAppData) {
    brivet::testing::ScopedEnv local("LOCALAPPDATA", "/x/local");
    // The folder is LOCALAPPDATA/Roblox/logs; with the variable unset there is none.
    EXPECT_EQ(roblox_logs_folder(), fs::path("/x/local/Roblox/logs"));
    brivet::testing::ScopedEnv unset("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(roblox_logs_folder(), std::nullopt);
}

struct FakeWeb {
    std::map<std::string, std::string> answers;  // url -> JSON text
    std::vector<std::string> asked;
    RobloxWebApi api() {
        RobloxWebApi web;
        web.universes_host = "u.test";
        web.games_host = "g.test";
        // Every URL is recorded, and unknown URLs give no JSON, as a failed fetch would.
        web.fetch_json = [this](const std::string& url) -> std::optional<Json> {
            asked.push_back(url);
            auto it = answers.find(url);
            if (it == answers.end()) return std::nullopt;
            return Json::parse(it->second);
        };
        return web;
    }
};

struct Fixture {
    ScratchDir dir;
    fs::path logs = dir / "logs";
    std::chrono::steady_clock::time_point now{};
    FakeWeb web;
    // logs and web precede places, so both exist when it is built. The callbacks read logs and now
    // at call time, so later edits affect later calls.
    RobloxPlaces places{[this] { return std::optional<fs::path>(logs); }, web.api(), [this] { return now; }};
    Fixture() { fs::create_directories(logs); }
    // Each call replaces the single log file.
    void log(const std::string& text) { spit(logs / "1_Player_x.log", text); }
};

TEST(RobloxPlaces, NamesComeFromTwoRequestsAndAreCached) {
    Fixture f;
    f.web.answers["https://u.test/universes/v1/places/42/universe"] = R"({"universeId": 9})";
    f.web.answers["https://g.test/v1/games?universeIds=9"] = R"({"data": [{"name": "  Tower of Hell "}]})";
    // Place 42 maps to universe 9, then to its trimmed name. The next two calls, with lookup off
    // and on, are served from the cache, so only two URLs are asked in all.
    EXPECT_EQ(f.places.lookup_place_name(42, true), "Tower of Hell");
    EXPECT_EQ(f.places.lookup_place_name(42, false), "Tower of Hell");
    EXPECT_EQ(f.places.lookup_place_name(42, true), "Tower of Hell");
    EXPECT_EQ(f.web.asked.size(), 2u);
}

TEST(RobloxPlaces, UnexpectedAnswersFailAndAreNotRetriedForTenSeconds) {
    struct Case {
        const char* universe;
        const char* games;
    };
    // Each case breaks one answer: a negative, fractional or missing universe id, a non-object
    // answer, empty data, or a non-string or blank name.
    const Case cases[] = {
        {R"({"universeId": -1})", R"({"data": [{"name": "A"}]})"},
        {R"({"universeId": 1.5})", R"({"data": [{"name": "A"}]})"},
        {R"({"other": 1})", R"({"data": [{"name": "A"}]})"},
        {R"({"universeId": 1})", R"({"data": []})"},
        {R"({"universeId": 1})", R"({"data": [{"name": 5}]})"},
        {R"({"universeId": 1})", R"({"data": [{"name": "   "}]})"},
        {R"([1])", R"({"data": [{"name": "A"}]})"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.web.answers["https://u.test/universes/v1/places/5/universe"] = c.universe;
        f.web.answers["https://g.test/v1/games?universeIds=1"] = c.games;
        EXPECT_EQ(f.places.lookup_place_name(5, true), std::nullopt) << c.universe << " " << c.games;
        const auto asked = f.web.asked.size();
        // At 9999 ms after the failure the call asks nothing; at 10 000 ms it asks again.
        f.now += 9999ms;
        EXPECT_EQ(f.places.lookup_place_name(5, true), std::nullopt);
        EXPECT_EQ(f.web.asked.size(), asked) << "retried within 10 s";
        f.now += 1ms;
        EXPECT_EQ(f.places.lookup_place_name(5, true), std::nullopt);
        EXPECT_GT(f.web.asked.size(), asked) << "not retried after 10 s";
    }
}

TEST(RobloxPlaces, PlaceScansAreCachedForTwoSecondsEvenWhenEmpty) {
    Fixture f;
    f.web.answers["https://u.test/universes/v1/places/77/universe"] = R"({"universeId": 3})";
    f.web.answers["https://g.test/v1/games?universeIds=3"] = R"({"data": [{"name": "Jailbreak"}]})";
    // The empty scan is cached, so the log written next is not read until 2000 ms later.
    EXPECT_EQ(f.places.current_place_name(true), std::nullopt);  // no log yet: "none" is cached
    f.log("joined place 77 now\n");
    f.now += 1999ms;
    EXPECT_EQ(f.places.current_place_name(true), std::nullopt);
    f.now += 1ms;
    EXPECT_EQ(f.places.current_place_name(false), std::nullopt);  // rescanned, but no web
    // With the web allowed, place 77's name is fetched.
    EXPECT_EQ(f.places.current_place_name(true), "Jailbreak");

    f.log("joined place 88 now\n");
    EXPECT_EQ(f.places.current_place_name(true), "Jailbreak");  // still the cached id
    // Reset makes the next call rescan and find 88, whose name is not cached.
    f.places.reset_place_cache();
    EXPECT_EQ(f.places.current_place_name(false), std::nullopt);  // 88 is not known
    // Storing an id sets the place without a scan, and 77's name is already cached.
    f.places.store_place_id(77);
    EXPECT_EQ(f.places.current_place_name(false), "Jailbreak");
}

}  // namespace
}  // namespace brivet::detect
