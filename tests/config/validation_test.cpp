/*
 * Checks validate_config against default_config with one change per case, the shape of the default
 * record together with clone_cloud_config's copy, and parse_hotkey's results and messages. Each
 * result follows the expected-like pattern of the config tests, with chained() giving the full
 * error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "capture/hotkey/hotkey_parser.hpp"
#include "config/config.hpp"

namespace brivet {
namespace {

// Rules run in a fixed order and only the first failure is reported: with fps, qp and buffer_secs
// all bad, only the fps message comes back. A width of 0 passes the evenness rule, neither a
// negative nor a NaN storage limit is rejected, and a hotkey failure quotes the hotkey before the
// parser's own message.
TEST(Validation, RulesInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        const char* error;  // empty: passes
    } cases[] = {
        {"defaults", [](Config&) {}, ""},
        {"fps 480", [](Config& c) { c.fps = 480; }, ""},
        {"fps 481", [](Config& c) { c.fps = 481; }, "fps must be 1-480"},
        {"fps 0", [](Config& c) { c.fps = 0; }, "fps must be 1-480"},
        {"qp 51", [](Config& c) { c.qp = 51; }, ""},
        {"qp 52", [](Config& c) { c.qp = 52; }, "qp must be 0-51"},
        {"buffer 0", [](Config& c) { c.buffer_secs = 0; }, "buffer_secs must be at least 1"},
        {"keyframe 0", [](Config& c) { c.keyframe_interval_secs = 0; }, "keyframe_interval_secs must be at least 1"},
        {"width 0", [](Config& c) { c.width = 0; }, ""},
        {"width odd", [](Config& c) { c.width = 1921; }, "width must be even"},
        {"height odd", [](Config& c) { c.height = 1081; }, "height must be even"},
        {"first rule wins",
         [](Config& c) {
             c.fps = 0;
             c.qp = 99;
             c.buffer_secs = 0;
         },
         "fps must be 1-480"},
        {"empty hotkey", [](Config& c) { c.hotkey = ""; }, "hotkey \"\" is not understood: no key given"},
        {"bad hotkey", [](Config& c) { c.hotkey = "Ctrl+Esc"; },
         "hotkey \"Ctrl+Esc\" is not understood: unknown key \"esc\""},
        {"negative limit", [](Config& c) { c.storage_limit_gb = -1; }, ""},
        {"nan limit", [](Config& c) { c.storage_limit_gb = std::nan(""); }, ""},
    };
    for (const auto& c : cases) {
        Config config = default_config();
        c.change(config);
        auto r = validate_config(config);
        // An empty expected message means the change must pass.
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().chained();
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().chained(), c.error) << c.name;
        }
    }
}

// A non-empty secret is set first, so the equality shows clone_cloud_config carries every field,
// the secret included.
TEST(Defaults, RecordsAndCopies) {
    Config c = default_config();
    EXPECT_EQ(c.audio_apps.size(), 3u);
    EXPECT_EQ(c.audio_apps[1], (AudioApp{"Roblox", "RobloxPlayerBeta.exe", ""}));
    ASSERT_EQ(c.share_targets.size(), 3u);
    EXPECT_EQ(c.share_targets[0].name, "X");
    EXPECT_TRUE(c.share_targets[1].url.ends_with("/submit?url={url}&title={name}"));
    EXPECT_TRUE(c.share_targets[2].url.ends_with("/?text={url}"));
    for (const auto& t : c.share_targets) EXPECT_TRUE(t.url.starts_with("https://")) << t.url;
    EXPECT_EQ(c.cloud.region, "auto");
    EXPECT_TRUE(c.cloud.pause_while_gaming);
    c.cloud.secret_access_key = "s";
    EXPECT_EQ(clone_cloud_config(c.cloud), c.cloud);
}

// Modifier masks combine per word: alt 0x1, ctrl or control 0x2, shift 0x4, super or win 0x8, so
// win+control gives 0xA. Parsing trims surrounding whitespace, non-breaking and ideographic spaces
// included, ignores case and empty segments, counts a repeated modifier once, and takes F1 to F24
// with leading zeros. Segments are read left to right and the first fault wins: q+ctrl+bogus stops
// at the second key, bogus+q at the unknown word. Messages show the key lowercased, Ä left as
// written.
TEST(HotkeyParser, Table) {
    struct Case {
        const char* text;
        std::uint32_t modifiers;
        std::uint32_t key;
        const char* error;
    } cases[] = {
        {"F9", 0, 0x78, nullptr},
        {"Ctrl+Shift+S", 0x6, 0x53, nullptr},
        {"  alt + f10  ", 0x1, 0x79, nullptr},
        {"super+1", 0x8, 0x31, nullptr},
        {"win+control+space", 0xA, 0x20, nullptr},
        {"ctrl++f9", 0x2, 0x78, nullptr},
        {"ctrl+ctrl+f9", 0x2, 0x78, nullptr},
        {"f", 0, 0x46, nullptr},
        {"f01", 0, 0x70, nullptr},
        {"F24", 0, 0x87, nullptr},
        {"PageUp", 0, 0x21, nullptr},
        {"pagedown", 0, 0x22, nullptr},
        {"End", 0, 0x23, nullptr},
        {"home", 0, 0x24, nullptr},
        {"Insert", 0, 0x2D, nullptr},
        {"delete", 0, 0x2E, nullptr},
        {"\u00a0F9\u3000", 0, 0x78, nullptr},
        {"", 0, 0, "no key given"},
        {"+", 0, 0, "no key given"},
        {"ctrl+alt", 0, 0, "no key given"},
        {"ctrl+a+b", 0, 0, "more than one non-modifier key"},
        {"q+ctrl+bogus", 0, 0, "more than one non-modifier key"},
        {"bogus+q", 0, 0, "unknown key \"bogus\""},
        {"F25", 0, 0, "unknown key \"f25\""},
        {"f0", 0, 0, "unknown key \"f0\""},
        {"page up", 0, 0, "unknown key \"page up\""},
        {"Esc", 0, 0, "unknown key \"esc\""},
        {"f99999999999999999999", 0, 0, "unknown key \"f99999999999999999999\""},
        {"Ä", 0, 0, "unknown key \"Ä\""},
    };
    // A null error marks a case that must parse.
    for (const auto& c : cases) {
        auto r = parse_hotkey(c.text);
        if (c.error) {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().chained(), c.error) << c.text;
        } else {
            ASSERT_TRUE(r) << c.text << ": " << r.error().chained();
            EXPECT_EQ(*r, (ParsedHotkey{c.modifiers, c.key})) << c.text;
        }
    }
}

}  // namespace
}  // namespace brivet
