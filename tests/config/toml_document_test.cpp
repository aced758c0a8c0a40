/*
 * Pins down the TOML writer's exact text and the reader's rules through worked documents.
 * config_to_toml, toml_string and toml_float are checked against literal expected text, and the
 * written text is fed back to read_config_toml, so most writer tests also prove the round trip.
 * The reader tests check conversion messages through error().message, the located display through
 * error().display() and key_path, which values fill absent keys, and which extra keys are rejected
 * or dropped. message_of is shared by the table-driven reader tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/toml_reader.hpp"
#include "config/toml_writer.hpp"

namespace brivet {
namespace {

// The default record as written, with the share-target URLs of this build.
std::string default_document() {
    // Root scalar keys come first in field order, then each non-empty array of tables as [[...]]
    // blocks, then the cloud and transcription tables. width, height, clip_dir, storage_limit_gb
    // and retention_days do not appear for the default record, while the empty game_apps list
    // stays inline among the root keys.
    std::string doc = R"(buffer_secs = 120
fps = 60
qp = 18
keyframe_interval_secs = 2
hotkey = "F9"
clip_name_template = "Brivet {date} {time}"
game_apps = []
game_hud_enabled = true
capture_desktop_audio = true
capture_microphone = true
retention_requires_upload = false
clip_sound = "bloom"
discord_webhook = ""
minimize_to_tray = true
launch_at_login = false

[[audio_apps]]
name = "Discord"
exe = "Discord.exe"
path = ""

[[audio_apps]]
name = "Roblox"
exe = "RobloxPlayerBeta.exe"
path = ""

[[audio_apps]]
name = "Spotify"
exe = "Spotify.exe"
path = ""

[[share_targets]]
name = "X"
url = "https://x.com/intent/post?text={name}&url={url}"

[[share_targets]]
name = "Reddit"
url = "https://www.reddit.com/submit?url={url}&title={name}"

[[share_targets]]
name = "WhatsApp"
url = "https://wa.me/?text={url}"

[cloud]
enabled = false
account_id = ""
endpoint = ""
bucket = ""
access_key_id = ""
secret_access_key = ""
public_base_url = ""
region = "auto"
pause_while_gaming = true

[transcription]
enabled = false
whisper_bin = ""
model_path = ""
extra_args = []
)";
    return doc;
}

// Exact equality with the literal document, then equality of the record read back, so one text
// fixes both the writer's layout and the reader's defaults.
TEST(TomlDocument, DefaultRecordIsWrittenAsTheWorkedExampleAndReadsBack) {
    auto text = config_to_toml(default_config());
    ASSERT_TRUE(text) << text.error().chained();
    EXPECT_EQ(*text, default_document());
    auto back = read_config_toml(*text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, default_config());
}

// The display gives the line and column of the key, echoes that line, marks the key with one caret
// per character (ten for frame_rate), and lists the allowed root keys in field order.
TEST(TomlDocument, UnknownRootKeyIsShownAtTheKey) {
    auto r = read_config_toml("fps = 60\nframe_rate = 30\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "TOML parse error at line 2, column 1\n"
              "  |\n"
              "2 | frame_rate = 30\n"
              "  | ^^^^^^^^^^\n"
              "unknown field `frame_rate`, expected one of `buffer_secs`, `fps`, `qp`, `keyframe_interval_secs`, "
              "`width`, `height`, `hotkey`, `clip_dir`, `clip_name_template`, `audio_apps`, `game_apps`, "
              "`game_hud_enabled`, `capture_desktop_audio`, `capture_microphone`, `storage_limit_gb`, "
              "`retention_days`, `retention_requires_upload`, `clip_sound`, `discord_webhook`, `share_targets`, "
              "`minimize_to_tray`, `launch_at_login`, `cloud`, `transcription`\n");
}

}  // namespace
}  // namespace brivet

namespace brivet {
namespace {

// Once set, width, height, clip_dir, storage_limit_gb and retention_days appear at their field
// positions; the backslash path becomes a single-quoted literal and 50 becomes 50.0. A list of two
// or more entries is spread one per line, indented four spaces, each with a trailing comma.
TEST(TomlDocument, SecondWorkedExampleRootLinesAndArray) {
    Config c = default_config();
    c.width = 1920;
    c.height = 1080;
    c.clip_dir = fs::path("D:\\Clips");
    c.storage_limit_gb = 50;
    c.retention_days = 30;
    c.transcription.extra_args = {"first", "second"};
    auto text = config_to_toml(c);
    ASSERT_TRUE(text);
    EXPECT_TRUE(
        text->starts_with("buffer_secs = 120\nfps = 60\nqp = 18\nkeyframe_interval_secs = 2\nwidth = 1920\n"
                          "height = 1080\nhotkey = \"F9\"\nclip_dir = 'D:\\Clips'\n"
                          "clip_name_template = \"Brivet {date} {time}\"\ngame_apps = []\n"
                          "game_hud_enabled = true\ncapture_desktop_audio = true\ncapture_microphone = true\n"
                          "storage_limit_gb = 50.0\nretention_days = 30\nretention_requires_upload = false\n"))
        << *text;
    EXPECT_TRUE(text->ends_with("extra_args = [\n    \"first\",\n    \"second\",\n]\n")) << *text;
    auto back = read_config_toml(*text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, c);
}

// Each pair is the exact output of toml_string. A backslash or double quote with no apostrophe
// goes into single quotes, so nothing is escaped; a newline leads to a triple-quoted form opened
// by its own newline; a control character or DEL forces a basic string with upper-case hex unicode
// escapes, while a tab keeps its short escape. The next-to-last text holds both triple-quote runs
// plus a backslash, so no unescaped form fits and the backslash and each double quote are escaped.
TEST(TomlDocument, StringFormsFollowTheirPreference) {
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"D:\\Clips", "'D:\\Clips'"},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "\"\"\"it's \"x\"\"\"\""},
        {"C:\\it's", "'''C:\\it's'''"},
        {"two\nlines", "\"\"\"\ntwo\nlines\"\"\""},
        {"back\\slash\nand 'quote'", "'''\nback\\slash\nand 'quote''''"},
        {"bell\x07", "\"bell\\u0007\""},
        {"tab\tand\x7f", "\"tab\\tand\\u007F\""},
        {"a\\'''\"\"\"\nb", "\"\"\"\na\\\\'''\\\"\\\"\\\"\nb\"\"\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toml_string(c.text), c.written) << c.text;
        // Every form reads back as the same text.
        Config config = default_config();
        config.hotkey = c.text;
        auto text = config_to_toml(config);
        ASSERT_TRUE(text);
        auto back = read_config_toml(*text);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back->hotkey, c.text);
    }
}

TEST(TomlDocument, FloatsAndShortArrays) {
    // toml_float always keeps a decimal point (50 gives 50.0), writes very large and very small
    // magnitudes in plain digits rather than exponents, keeps the sign of negative zero, and
    // writes nan and -inf for the non-finite values.
    EXPECT_EQ(toml_float(50), "50.0");
    EXPECT_EQ(toml_float(2.5), "2.5");
    EXPECT_EQ(toml_float(0.0), "0.0");
    EXPECT_EQ(toml_float(-0.0), "-0.0");
    EXPECT_EQ(toml_float(1e20), "100000000000000000000.0");
    EXPECT_EQ(toml_float(1.5e-7), "0.00000015");
    EXPECT_EQ(toml_float(std::nan("")), "nan");
    EXPECT_EQ(toml_float(-std::numeric_limits<double>::infinity()), "-inf");
    // With one entry extra_args stays on a single line, and emptied arrays of tables are written
    // inline as [] at their own field position rather than after the root keys.
    Config c = default_config();
    c.transcription.extra_args = {"only"};
    c.audio_apps.clear();
    c.share_targets.clear();
    auto text = config_to_toml(c);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("extra_args = [\"only\"]\n"), std::string::npos);
    EXPECT_NE(text->find("clip_name_template = \"Brivet {date} {time}\"\naudio_apps = []\ngame_apps = []\n"),
              std::string::npos);
    EXPECT_NE(text->find("discord_webhook = \"\"\nshare_targets = []\nminimize_to_tray"), std::string::npos);
    auto back = read_config_toml(*text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->audio_apps.empty());
    EXPECT_TRUE(back->share_targets.empty());
}

// A path whose bytes are not valid UTF-8 cannot become a TOML string, so the whole write returns
// this error.
TEST(TomlDocument, InvalidUtf8ClipDirFailsTheWrite) {
    Config c = default_config();
    c.clip_dir = fs::path(std::string("bad\xff"));
    auto text = config_to_toml(c);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().chained(), "path contains invalid UTF-8 characters");
}

// Reads a document and answers the record's error message, or "ok".
std::string message_of(const std::string& doc) {
    auto r = read_config_toml(doc);
    return r ? "ok" : r.error().message;
}

// Integer literals are sized before the field's type is checked. 4294967295 fits u32; 4294967296,
// also written as hex with underscores, is an invalid value. Values fitting i64 or u64 are
// reported untagged, those beyond both but within i128 are tagged i128, those above the i128
// maximum are tagged u128, and past 128 bits the read fails with integer number overflowed
// whatever the field, hotkey included.
TEST(TomlReader, ConversionMessages) {
    struct Case {
        const char* doc;
        const char* message;
    } cases[] = {
        {"fps = 60.0", "invalid type: floating point `60.0`, expected u32"},
        {"fps = 60", "ok"},
        {"buffer_secs = 4294967295", "ok"},
        {"buffer_secs = 4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"buffer_secs = 0x1_0000_0000", "invalid value: integer `4294967296`, expected u32"},
        {"fps = -1", "invalid value: integer `-1`, expected u32"},
        {"fps = \"60\"", "invalid type: string \"60\", expected u32"},
        {"fps = 1979-05-27", "invalid type: map, expected u32"},
        {"fps = 1000000000000000000000000000000000000000000", "integer number overflowed"},
        {"hotkey = 1000000000000000000000000000000000000000000", "integer number overflowed"},
        {"fps = 18446744073709551615", "invalid value: integer `18446744073709551615`, expected u32"},
        {"fps = 18446744073709551616", "invalid type: integer `18446744073709551616` as i128, expected u32"},
        {"fps = 170141183460469231731687303715884105728",
         "invalid type: integer `170141183460469231731687303715884105728` as u128, expected u32"},
        {"fps = -9223372036854775809", "invalid type: integer `-9223372036854775809` as i128, expected u32"},
        {"buffer_secs = 0x1_0000_0000_0000_0000", "invalid type: integer `18446744073709551616` as i128, expected u32"},
        {"fps = 0xffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_f", "integer number overflowed"},
        {"hotkey = 18446744073709551615", "invalid type: integer `18446744073709551615`, expected a string"},
        {"storage_limit_gb = 18446744073709551615", "ok"},
        {"storage_limit_gb = 18446744073709551616",
         "invalid type: integer `18446744073709551616` as i128, expected f64"},
        {"[[audio_apps]]\nname = \"a\"\nbig = [18446744073709551616, -170141183460469231731687303715884105728]", "ok"},
        {"[[audio_apps]]\nname = \"a\"\nbig = 1_000_000_000_000_000_000_000_000_000_000_000_000_000",
         "integer number overflowed"},
        {"storage_limit_gb = 1e400", "floating-point number overflowed"},
        {"storage_limit_gb = \"x\"", "invalid type: string \"x\", expected f64"},
        {"storage_limit_gb = 50", "ok"},
        {"storage_limit_gb = -inf", "ok"},
        {"game_hud_enabled = 1", "invalid type: integer `1`, expected a boolean"},
        {"game_hud_enabled = \"true\"", "invalid type: string \"true\", expected a boolean"},
        {"hotkey = 9", "invalid type: integer `9`, expected a string"},
        {"clip_dir = 5", "invalid type: integer `5`, expected path string"},
        {"width = \"1920\"", "invalid type: string \"1920\", expected u32"},
        {"hotkey = \"a\\tb\\\"c\\\\\"\nfps = \"x\\ty\\u0001\"", "invalid type: string \"x\\ty\\u{1}\", expected u32"},
        {"[transcription]\nextra_args = \"one\"", "invalid type: string \"one\", expected a sequence"},
        {"[transcription]\nextra_args = [\"one\", 5]", "invalid type: integer `5`, expected a string"},
        {"[audio_apps]\nname = \"x\"", "invalid type: map, expected a sequence"},
        {"FPS = 60",
         "unknown field `FPS`, expected one of `buffer_secs`, `fps`, `qp`, `keyframe_interval_secs`, "
         "`width`, `height`, `hotkey`, `clip_dir`, `clip_name_template`, `audio_apps`, `game_apps`, "
         "`game_hud_enabled`, `capture_desktop_audio`, `capture_microphone`, `storage_limit_gb`, "
         "`retention_days`, `retention_requires_upload`, `clip_sound`, `discord_webhook`, "
         "`share_targets`, `minimize_to_tray`, `launch_at_login`, `cloud`, `transcription`"},
        // Byte order of the keys decides which fault is reported.
        {"zz = 1\nfps = \"x\"", "invalid type: string \"x\", expected u32"},
        {"fps = 1\nfps = 2", "duplicate key"},
        {"[cloud]\nenabled = true\n[cloud]\nregion = \"x\"", "duplicate key"},
    };
    // Big integers under an unknown key in an audio_apps entry are dropped unless they pass 128
    // bits; a date read where a u32 is wanted is reported as a map; a repeated key and a repeated
    // [cloud] header give the same duplicate key message.
    for (const auto& c : cases) EXPECT_EQ(message_of(c.doc), c.message) << c.doc;
}

// Unknown keys are rejected in the cloud and transcription tables but dropped in array-of-table
// entries, so a share_targets entry with name = 5 reports the type error. Keys are visited in byte
// order: in [cloud], zz sorts after account_id so its type error comes first, while aa sorts
// before it and is reported as unknown.
TEST(TomlReader, NestedRecords) {
    struct Case {
        const char* doc;
        const char* message;
    } cases[] = {
        {"[cloud]\nRegion = \"x\"",
         "unknown field `Region`, expected one of `enabled`, `account_id`, `endpoint`, `bucket`, `access_key_id`, "
         "`secret_access_key`, `public_base_url`, `region`, `pause_while_gaming`"},
        {"[transcription]\nmodel = \"x\"",
         "unknown field `model`, expected one of `enabled`, `whisper_bin`, `model_path`, `extra_args`"},
        {"[[share_targets]]\nname = 5\nextra = 1", "invalid type: integer `5`, expected a string"},
        {"[cloud]\nzz = 1\naccount_id = 5", "invalid type: integer `5`, expected a string"},
        {"[cloud]\naa = 1\naccount_id = 5",
         "unknown field `aa`, expected one of `enabled`, `account_id`, `endpoint`, `bucket`, `access_key_id`, "
         "`secret_access_key`, `public_base_url`, `region`, `pause_while_gaming`"},
        {"transcription = 5", "invalid type: integer `5`, expected struct TranscriptionConfig"},
        {"cloud = 1979-05-27T07:32:00Z",
         "unknown field `$__toml_private_datetime`, expected one of `enabled`, `account_id`, `endpoint`, `bucket`, "
         "`access_key_id`, `secret_access_key`, `public_base_url`, `region`, `pause_while_gaming`"},
        {"[[audio_apps]]\nname = \"a\"\nextra = 1e400", "floating-point number overflowed"},
        {"audio_apps = [5]", "invalid type: integer `5`, expected struct AudioApp"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.doc), c.message) << c.doc;

    // A [cloud] table that is present fills its missing keys with empty strings and false, not
    // with default_config's auto region and true pause flag.
    auto only_enabled = read_config_toml("[cloud]\nenabled = true\n");
    ASSERT_TRUE(only_enabled);
    CloudConfig expected_cloud;
    expected_cloud.enabled = true;
    expected_cloud.region = "";
    expected_cloud.pause_while_gaming = false;
    EXPECT_EQ(only_enabled->cloud, expected_cloud);

    // With no cloud table the record takes CloudConfig{}, and an absent audio_apps key keeps the
    // default list rather than emptying it.
    auto no_cloud = read_config_toml("fps = 30\n");
    ASSERT_TRUE(no_cloud);
    EXPECT_EQ(no_cloud->cloud, CloudConfig{});
    EXPECT_EQ(no_cloud->fps, 30u);
    EXPECT_EQ(no_cloud->audio_apps, default_config().audio_apps);

    auto app = read_config_toml("[[audio_apps]]\nname = \"Mic2\"\nvolume = 3\nextra = { a = [1, {b = 2}] }\n");
    ASSERT_TRUE(app) << app.error().display();
    EXPECT_EQ(app->audio_apps, (std::vector<AudioApp>{{"Mic2", "", ""}}));

    // Arrays are accepted in place of tables and filled by position in field order: short arrays
    // leave the remaining fields empty, elements past the last field are dropped, and a date
    // element becomes an all-empty game entry.
    auto positional = read_config_toml(
        "cloud = [true, \"acct\"]\naudio_apps = [[\"A\", \"a.exe\"]]\ngame_apps = [1979-05-27]\n"
        "transcription = [true, \"w\", \"m\", [\"x\"], 5, \"ignored\"]\n");
    ASSERT_TRUE(positional) << positional.error().display();
    EXPECT_TRUE(positional->cloud.enabled);
    EXPECT_EQ(positional->cloud.account_id, "acct");
    EXPECT_EQ(positional->cloud.region, "");
    EXPECT_EQ(positional->audio_apps, (std::vector<AudioApp>{{"A", "a.exe", ""}}));
    EXPECT_EQ(positional->game_apps, (std::vector<GameApp>{{"", "", ""}}));
    EXPECT_EQ(positional->transcription.extra_args, std::vector<std::string>{"x"});

    auto secret = read_config_toml("[cloud]\nsecret_access_key = \"dpapi:00ff\"\n");
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->cloud.secret_access_key, "dpapi:00ff");
}

// Columns and carets count characters, not bytes: in the third case the value "ü" starts at column
// 7 and gets three carets though ü takes two bytes in UTF-8. The carets cover the offending value
// with its quotes, a single array element, or the repeated key of a duplicate.
TEST(TomlReader, ErrorsPointAtTheOffendingText) {
    struct Case {
        const char* doc;
        const char* display;
    } cases[] = {
        {"[cloud]\nenabled = \"yes\"\n",
         "TOML parse error at line 2, column 11\n  |\n2 | enabled = \"yes\"\n  |           ^^^^^\n"
         "invalid type: string \"yes\", expected a boolean\n"},
        {"[transcription]\nextra_args = [\"a\", 5]\n",
         "TOML parse error at line 2, column 20\n  |\n2 | extra_args = [\"a\", 5]\n  |                    ^\n"
         "invalid type: integer `5`, expected a string\n"},
        {"hotkey = \"é\"\nclip_sound = \"é\" \nfps = \"ü\"\n",
         "TOML parse error at line 3, column 7\n  |\n3 | fps = \"ü\"\n  |       ^^^\n"
         "invalid type: string \"ü\", expected u32\n"},
        {"fps = 1\nfps = 2\n", "TOML parse error at line 2, column 1\n  |\n2 | fps = 2\n  | ^^^\nduplicate key\n"},
        {"qp = 18446744073709551615 \n",
         "TOML parse error at line 1, column 6\n  |\n1 | qp = 18446744073709551615 \n  |      ^^^^^^^^^^^^^^^^^^^^\n"
         "invalid value: integer `18446744073709551615`, expected u32\n"},
        {"qp = [1_0000_0000_0000_0000_0000_0000_0000_0000_0000_0000]\n",
         "TOML parse error at line 1, column 7\n  |\n1 | qp = [1_0000_0000_0000_0000_0000_0000_0000_0000_0000_0000]\n"
         "  |       ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\ninteger number overflowed\n"},
    };
    for (const auto& c : cases) {
        auto r = read_config_toml(c.doc);
        ASSERT_FALSE(r) << c.doc;
        EXPECT_EQ(r.error().display(), c.display);
    }
    // Ten lines and more widen the gutter.
    std::string doc(9, '\n');
    doc += "fps = true\n";
    auto r = read_config_toml(doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "TOML parse error at line 10, column 7\n   |\n10 | fps = true\n   |       ^^^^\n"
              "invalid type: boolean `true`, expected u32\n");
    // key_path names the failing field, here a single root key.
    EXPECT_EQ(r.error().key_path, std::vector<std::string>{"fps"});
}

// A leading byte order mark is skipped, an empty document yields exactly the defaults, and table
// headers versus inline tables, in either order, read to equal records.
TEST(TomlReader, ByteOrderMarkEmptyDocumentAndAnyOrder) {
    auto bom = read_config_toml(
        "\xEF\xBB\xBF"
        "fps = 30\n");
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->fps, 30u);
    auto empty = read_config_toml("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, default_config());
    auto a = read_config_toml("[cloud]\nbucket = \"b\"\n[[game_apps]]\nname = \"g\"\n");
    auto b = read_config_toml("game_apps = [{name = \"g\"}]\ncloud = {bucket = \"b\"}\n");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

}  // namespace
}  // namespace brivet
