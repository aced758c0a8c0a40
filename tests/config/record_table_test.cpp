// A record described only by its table: the settings record with one field
// more, added in a table of the test alone. Reading and writing the file, the
// JSON form both ways, the key list, the restart check and the limits must
// all pick the field up with no other edit.
#include <gtest/gtest.h>

#include "config/field_limits.hpp"
#include "config/json_form.hpp"
#include "config/json_record_form.hpp"
#include "config/record_keys.hpp"
#include "config/restart_needs.hpp"
#include "config/settings_tables.hpp"
#include "config/toml_record_reader.hpp"
#include "config/toml_record_writer.hpp"
#include "config/toml_writer.hpp"

namespace brivet {
namespace {

struct LouderConfig : Config {
    std::uint32_t volume = 80;
};

}  // namespace

template <>
struct RecordTable<LouderConfig> {
    static constexpr std::string_view name = "struct LouderConfig";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refused;
    static LouderConfig when_missing() {
        LouderConfig record;
        static_cast<Config&>(record) = default_config();
        return record;
    }
    static constexpr auto fields =
        std::tuple_cat(RecordTable<Config>::fields,
                       std::tuple{field("volume", &LouderConfig::volume, RestartNeed::audio_sources,
                                        Limit{.rank = 8, .max = 100, .message = "volume must be 0-100"})});
};

namespace {

LouderConfig louder(std::uint32_t volume) {
    LouderConfig record = RecordTable<LouderConfig>::when_missing();
    record.volume = volume;
    return record;
}

TEST(RecordTable, KeyListHasTheNewFieldAfterTheOthers) {
    constexpr auto keys = record_keys<LouderConfig>();
    constexpr auto config_keys = record_keys<Config>();
    static_assert(keys.size() == config_keys.size() + 1);
    EXPECT_TRUE(std::equal(config_keys.begin(), config_keys.end(), keys.begin()));
    EXPECT_EQ(keys.back(), "volume");
    EXPECT_EQ(key_index<LouderConfig>("volume"), 24u);

    auto unknown = read_toml_document<LouderConfig>("loudness = 3\n");
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message.ends_with("`cloud`, `transcription`, `volume`")) << unknown.error().message;
}

TEST(RecordTable, SettingsFileWritesAndReadsTheNewField) {
    auto config_text = config_to_toml(default_config());
    auto text = record_to_toml(louder(55));
    ASSERT_TRUE(config_text && text);
    // The new plain value closes the root's lines, before the first table.
    std::string expected = *config_text;
    const std::string last_root_line = "launch_at_login = false\n";
    expected.insert(expected.find(last_root_line) + last_root_line.size(), "volume = 55\n");
    EXPECT_EQ(*text, expected);

    auto back = read_toml_document<LouderConfig>(*text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->volume, 55u);
    EXPECT_EQ(static_cast<const Config&>(*back), default_config());

    auto missing = read_toml_document<LouderConfig>("fps = 30\n");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->volume, 80u);
    EXPECT_EQ(missing->fps, 30u);

    auto wrong = read_toml_document<LouderConfig>("volume = \"loud\"\n");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message, "invalid type: string \"loud\", expected u32");
    EXPECT_EQ(wrong.error().key_path, std::vector<std::string>{"volume"});
}

TEST(RecordTable, JsonFormWritesAndReadsTheNewField) {
    auto json = record_to_json(louder(55));
    auto config_json = config_to_json(default_config());
    ASSERT_TRUE(json && config_json);
    std::string config_text = to_json_text(*config_json);
    EXPECT_EQ(to_json_text(*json), config_text.substr(0, config_text.size() - 1) + ",\"volume\":55}");

    auto back = read_record<LouderConfig, JsonForm>(Json::parse(to_json_text(*json)));
    ASSERT_TRUE(back) << back.error().chained();
    EXPECT_EQ(back->volume, 55u);

    // The positional form takes the new field last; one element more is too many.
    Json positional = Json::array();
    for (const auto& [key, value] : json->items()) positional.push_back(Json::parse(value.dump()));
    positional.back() = 7;
    auto by_position = read_record<LouderConfig, JsonForm>(positional);
    ASSERT_TRUE(by_position) << by_position.error().chained();
    EXPECT_EQ(by_position->volume, 7u);
    positional.push_back(1);
    auto too_long = read_record<LouderConfig, JsonForm>(positional);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().chained(), "invalid length 26, expected fewer elements in array");

    auto wrong = read_record<LouderConfig, JsonForm>(Json::parse(R"({"volume": -1})"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().chained(), "invalid value: integer `-1`, expected u32");
}

TEST(RecordTable, RestartCheckAndLimitsTakeTheNewField) {
    EXPECT_EQ(restart_needs(louder(80), louder(90)), std::vector<std::string>{"audio sources"});
    LouderConfig faster = louder(90);
    faster.fps = 30;
    EXPECT_EQ(restart_needs(louder(80), faster), (std::vector<std::string>{"frame rate", "audio sources"}));
    EXPECT_TRUE(restart_needs(louder(80), louder(80)).empty());
    // The texts keep their own order, not the fields': the key-frame interval
    // is declared before the height but listed after the resolution.
    LouderConfig reshaped = louder(80);
    reshaped.keyframe_interval_secs = 4;
    reshaped.height = 720;
    EXPECT_EQ(restart_needs(louder(80), reshaped), (std::vector<std::string>{"resolution", "keyframe interval"}));

    EXPECT_TRUE(check_limits(louder(100)));
    auto too_loud = check_limits(louder(101));
    ASSERT_FALSE(too_loud);
    EXPECT_EQ(too_loud.error().chained(), "volume must be 0-100");
    // A limit of lower rank decides when several are broken.
    LouderConfig both = louder(101);
    both.fps = 0;
    auto first = check_limits(both);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().chained(), "fps must be 1-480");
}

}  // namespace
}  // namespace brivet
