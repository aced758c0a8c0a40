/*
 * Checks how the settings record converts to and from JSON. config_to_json writes keys in declared
 * order, and config_from_json accepts either an object keyed by field name or a positional array,
 * filling missing fields with defaults. read_message strictly parses the text and then reads it,
 * so each table case ties an input to the exact error text it produces, or to "ok".
 */
#include "config/json_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivet {
namespace {

// The top-level keys in declared order, exactly as they appear in the unknown-field message.
const char* config_key_list =
    "`buffer_secs`, `fps`, `qp`, `keyframe_interval_secs`, `width`, `height`, `hotkey`, `clip_dir`, "
    "`clip_name_template`, `audio_apps`, `game_apps`, `game_hud_enabled`, `capture_desktop_audio`, "
    "`capture_microphone`, `storage_limit_gb`, `retention_days`, `retention_requires_upload`, `clip_sound`, "
    "`discord_webhook`, `share_targets`, `minimize_to_tray`, `launch_at_login`, `cloud`, `transcription`";

std::string read_message(const std::string& json) {
    auto parsed = parse_json_strict(json);
    // This message marks a case whose own JSON failed to parse, so it cannot be mistaken for a
    // reader error.
    if (!parsed) return "bad test JSON";
    auto r = config_from_json(*parsed);
    return r ? "ok" : r.error().chained();
}

TEST(JsonForm, DefaultRecordIsWrittenInDeclaredOrder) {
    auto json = config_to_json(default_config());
    ASSERT_TRUE(json);
    std::string text = to_json_text(*json);
    EXPECT_TRUE(text.starts_with(
        "{\"buffer_secs\":120,\"fps\":60,\"qp\":18,\"keyframe_interval_secs\":2,\"width\":null,\"height\":null,"
        "\"hotkey\":\"F9\",\"clip_dir\":null,\"clip_name_template\":\"Brivet {date} {time}\",\"audio_apps\":["
        "{\"name\":\"Discord\",\"exe\":\"Discord.exe\",\"path\":\"\"},"
        "{\"name\":\"Roblox\",\"exe\":\"RobloxPlayerBeta.exe\",\"path\":\"\"},"
        "{\"name\":\"Spotify\",\"exe\":\"Spotify.exe\",\"path\":\"\"}],\"game_apps\":[],\"game_hud_enabled\":true,"
        "\"capture_desktop_audio\":true,\"capture_microphone\":true,\"storage_limit_gb\":null,"
        "\"retention_days\":null,\"retention_requires_upload\":false,\"clip_sound\":\"bloom\","
        "\"discord_webhook\":\"\",\"share_targets\":[{\"name\":\"X\",\"url\":"))
        << text;
    // The share_targets entries between the checked start and end are left unchecked.
    EXPECT_TRUE(text.ends_with(
        "],\"minimize_to_tray\":true,\"launch_at_login\":false,\"cloud\":{\"enabled\":false,\"account_id\":\"\","
        "\"endpoint\":\"\",\"bucket\":\"\",\"access_key_id\":\"\",\"secret_access_key\":\"\",\"public_base_url\":\"\","
        "\"region\":\"auto\",\"pause_while_gaming\":true},\"transcription\":{\"enabled\":false,\"whisper_bin\":\"\","
        "\"model_path\":\"\",\"extra_args\":[]}}"))
        << text;
    // 24 top-level keys, one for each name in config_key_list.
    EXPECT_EQ(json->size(), 24u);
    auto back = config_from_json(Json::parse(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, default_config());
}

TEST(JsonForm, NonFiniteLimitIsNullAndInvalidPathFails) {
    Config c = default_config();
    c.storage_limit_gb = std::numeric_limits<double>::infinity();
    // Infinity and NaN are written as null, while a finite 0.5 stays a number.
    EXPECT_TRUE((*config_to_json(c))["storage_limit_gb"].is_null());
    c.storage_limit_gb = std::nan("");
    EXPECT_TRUE((*config_to_json(c))["storage_limit_gb"].is_null());
    c.storage_limit_gb = 0.5;
    EXPECT_EQ(to_json_text((*config_to_json(c))["storage_limit_gb"]), "0.5");
    // A clip_dir that is not valid UTF-8 fails the whole conversion instead of writing a damaged
    // string.
    c.clip_dir = fs::path(std::string("\xfe"));
    auto bad = config_to_json(c);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().chained(), "path contains invalid UTF-8 characters");
}

TEST(JsonForm, ReaderMessages) {
    // The notable cases: an integral float such as 60.0 or 6e1 is still refused for an integer
    // field, and 4294967296 is one past the u32 maximum. null fails for fps but not for the
    // optional width, and key names are case-sensitive. In both two-fault cases the fps error is
    // the one reported. Extra keys inside an audio app object are ignored, but a 4-element array
    // app or a 25-element top-level array is too long.
    struct Case {
        std::string json;
        std::string message;
    } cases[] = {
        {"{}", "ok"},
        {"[]", "ok"},
        {R"({"fps":60.0})", "invalid type: floating point `60.0`, expected u32"},
        {R"({"fps":6e1})", "invalid type: floating point `60.0`, expected u32"},
        {R"({"fps":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"fps":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"fps":null})", "invalid type: null, expected u32"},
        {R"({"fps":"60"})", "invalid type: string \"60\", expected u32"},
        {R"({"width":null})", "ok"},
        {R"({"Hotkey":"F9"})", std::string("unknown field `Hotkey`, expected one of ") + config_key_list},
        {R"({"zz":1,"fps":"x"})", "invalid type: string \"x\", expected u32"},
        {R"({"width":"x","fps":"y"})", "invalid type: string \"y\", expected u32"},
        {R"({"audio_apps":[{"name":"a","volume":[1,{}]}]})", "ok"},
        {R"({"audio_apps":[["a","b","c","d"]]})", "invalid length 4, expected fewer elements in array"},
        {R"({"audio_apps":[["a",5,"c","d"]]})", "invalid type: integer `5`, expected a string"},
        {R"({"audio_apps":null})", "invalid type: null, expected a sequence"},
        {R"({"audio_apps":[5]})", "invalid type: integer `5`, expected struct AudioApp"},
        {R"({"cloud":{"Region":"x"}})",
         "unknown field `Region`, expected one of `enabled`, `account_id`, `endpoint`, `bucket`, `access_key_id`, "
         "`secret_access_key`, `public_base_url`, `region`, `pause_while_gaming`"},
        {R"({"transcription":{"extra_args":"x"}})", "invalid type: string \"x\", expected a sequence"},
        {R"({"transcription":true})", "invalid type: boolean `true`, expected struct TranscriptionConfig"},
        {R"({"storage_limit_gb":"5"})", "invalid type: string \"5\", expected f64"},
        {R"({"clip_dir":5})", "invalid type: integer `5`, expected path string"},
        {R"({"game_hud_enabled":1})", "invalid type: integer `1`, expected a boolean"},
        {R"("config")", "invalid type: string \"config\", expected struct Config"},
        {"[120,60,18,2,null,null,\"F9\",null,\"t\",[],[],true,true,true,null,null,false,\"bloom\",\"\",[],true,false,"
         "{},{},1]",
         "invalid length 25, expected fewer elements in array"},
        {"[120,60,18,2,null,null,\"F9\",null,\"t\",[],[],true,true,true,null,null,false,\"bloom\",\"\",[],true,false,"
         "{},5,1]",
         "invalid type: integer `5`, expected struct TranscriptionConfig"},
    };
    // The input JSON is printed with each failure so a broken case can be found.
    for (const auto& c : cases) EXPECT_EQ(read_message(c.json), c.message) << c.json;
}

TEST(JsonForm, MissingKeysAndPositionalForms) {
    auto only_fps = config_from_json(Json::parse(R"({"fps":30})"));
    ASSERT_TRUE(only_fps);
    Config expected = default_config();
    expected.fps = 30;
    EXPECT_EQ(*only_fps, expected);

    // A short positional array fills the first fields in order (buffer_secs, then fps) and leaves
    // the rest at their defaults.
    auto two = config_from_json(Json::parse("[100, 30]"));
    ASSERT_TRUE(two);
    expected.buffer_secs = 100;
    EXPECT_EQ(*two, expected);

    auto cloud = config_from_json(Json::parse(R"({"cloud":{"enabled":true}})"));
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(cloud->cloud.enabled);
    // A nested object with only some keys takes the type's own defaults for the rest (empty
    // region, false), not default_config's values.
    EXPECT_EQ(cloud->cloud.region, "");
    EXPECT_FALSE(cloud->cloud.pause_while_gaming);

    auto by_position = cloud_config_from_json(Json::parse(R"([true,"a","e","b","k","s","p","r",true])"));
    auto by_key = cloud_config_from_json(Json::parse(
        R"({"enabled":true,"account_id":"a","endpoint":"e","bucket":"b","access_key_id":"k","secret_access_key":"s","public_base_url":"p","region":"r","pause_while_gaming":true})"));
    ASSERT_TRUE(by_position && by_key);
    EXPECT_EQ(*by_position, *by_key);

    // A two-element app array fills name and exe, leaving path empty. A negative limit is accepted
    // by the reader, and an empty clip_dir string gives an empty path rather than no path.
    auto pair = config_from_json(Json::parse(R"({"audio_apps":[["A","a.exe"]],"storage_limit_gb":-3,"clip_dir":""})"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->audio_apps, (std::vector<AudioApp>{{"A", "a.exe", ""}}));
    EXPECT_EQ(pair->storage_limit_gb, -3.0);
    ASSERT_TRUE(pair->clip_dir);
    EXPECT_TRUE(pair->clip_dir->empty());
}

}  // namespace
}  // namespace brivet
