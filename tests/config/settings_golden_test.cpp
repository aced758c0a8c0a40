// The settings file and the page's JSON form of three records, compared byte
// for byte with committed copies: whatever the writers' inside looks like,
// what they produce must not move.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/json_form.hpp"
#include "config/toml_reader.hpp"
#include "config/toml_writer.hpp"

namespace brivet {
namespace {

// Every field away from its default, lists with several entries.
Config full_config() {
    // Starts from the defaults, so every field not set below keeps its default value.
    Config c = default_config();
    c.buffer_secs = 300;
    c.fps = 144;
    c.qp = 23;
    c.keyframe_interval_secs = 1;
    c.width = 2560;
    c.height = 1440;
    c.hotkey = "Ctrl+Shift+F10";
    // A backslash together with an apostrophe rules out both single-line quoted forms, so the
    // writer falls back to a triple-single-quoted literal.
    c.clip_dir = fs::path("D:\\Ana's Clips");
    c.clip_name_template = "{game} {date}";
    c.audio_apps = {{"Discord", "Discord.exe", "C:\\Apps\\Discord.exe"}, {"Game chat", "chat", "/opt/chat/chat"}};
    c.game_apps = {{"Factorio", "factorio.exe", "/games/factorio/bin/factorio"},
                   {"Roblox", "RobloxPlayerBeta.exe", ""}};
    c.game_hud_enabled = false;
    c.capture_desktop_audio = false;
    c.capture_microphone = false;
    c.storage_limit_gb = 2.5;
    c.retention_days = 30;
    c.retention_requires_upload = true;
    c.clip_sound = "chime";
    c.discord_webhook = "https://discord.com/api/webhooks/1/abc";
    c.share_targets = {{"Mastodon", "https://mastodon.social/share?text={name}%20{url}"}};
    c.minimize_to_tray = false;
    c.launch_at_login = true;
    // Positional order follows CloudConfig's fields: enabled, account_id, endpoint, bucket,
    // access_key_id, secret_access_key, public_base_url, region, pause_while_gaming.
    c.cloud = {true,   "acct",       "https://s3.example.com/bucket", "clips",
               "AKID", "dpapi:00ff", "https://cdn.example.com",       "eu-west-1",
               false};
    // The third argument holds double quotes, which the writer puts in a single-quoted literal
    // instead of escaping them.
    c.transcription = {true, "/usr/bin/whisper-cli", "/models/ggml-base.en.bin", {"--threads", "4", "say \"hi\""}};
    return c;
}

// Empty lists, one extra argument, strings that need the rarer forms.
Config edge_config() {
    Config c = default_config();
    c.width = 0;
    c.retention_days = 0;
    c.storage_limit_gb = 1e21;
    c.clip_dir = fs::path("/srv/clips \"raw\"");
    // A newline, a control byte and a tab each push the writer to a different quoted form or
    // escape.
    c.clip_name_template = "two\nlines";
    c.clip_sound = "bell\x07";
    c.discord_webhook = "tab\there";
    c.audio_apps.clear();
    c.game_apps.clear();
    c.share_targets.clear();
    // region is cleared after the reset, so the edge record has an empty region whatever
    // CloudConfig's own default is.
    c.cloud = CloudConfig{};
    c.cloud.region.clear();
    c.transcription.extra_args = {"--no-gpu"};
    return c;
}

// Opens in binary so line endings reach the comparison unchanged; a missing file gives an empty
// string, which the TOML branch rejects before comparing.
std::string golden(const std::string& name) {
    std::ifstream in(fs::path(BRIVET_SOURCE_DIR) / "tests/config/golden" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsGolden, WrittenFormsMatchTheCommittedCopies) {
    struct Case {
        const char* name;
        Config config;
    } cases[] = {{"default", default_config()}, {"full", full_config()}, {"edge", edge_config()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto toml = config_to_toml(c.config);
        ASSERT_TRUE(toml) << toml.error().chained();
        std::string stored = golden(std::string(c.name) + ".toml");
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(*toml, stored);
        auto json = config_to_json(c.config);
        ASSERT_TRUE(json) << json.error().chained();
        EXPECT_EQ(to_json_text(*json), golden(std::string(c.name) + ".json"));

        // Both stored forms read back as the record they were written from.
        auto from_toml = read_config_toml(stored);
        ASSERT_TRUE(from_toml) << from_toml.error().display();
        EXPECT_EQ(*from_toml, c.config);
        auto from_json = config_from_json(Json::parse(golden(std::string(c.name) + ".json")));
        ASSERT_TRUE(from_json) << from_json.error().chained();
        EXPECT_EQ(*from_json, c.config);
    }
}

}  // namespace
}  // namespace brivet
