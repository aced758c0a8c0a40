#include <gtest/gtest.h>

#include "config/toml_reader.hpp"
#include "config/toml_writer.hpp"

namespace brivet {
namespace {

// The default record as written, with the share-target URLs of this build.
std::string default_document() {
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

TEST(TomlDocument, DefaultRecordIsWrittenAsTheWorkedExampleAndReadsBack) {
    auto text = config_to_toml(default_config());
    ASSERT_TRUE(text) << text.error().chained();
    EXPECT_EQ(*text, default_document());
    auto back = read_config_toml(*text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, default_config());
}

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
