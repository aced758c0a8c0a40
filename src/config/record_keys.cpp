#include "config/record_keys.hpp"

#include <fmt/format.h>

namespace brivet {

const std::vector<std::string_view> config_keys = {
    "buffer_secs",
    "fps",
    "qp",
    "keyframe_interval_secs",
    "width",
    "height",
    "hotkey",
    "clip_dir",
    "clip_name_template",
    "audio_apps",
    "game_apps",
    "game_hud_enabled",
    "capture_desktop_audio",
    "capture_microphone",
    "storage_limit_gb",
    "retention_days",
    "retention_requires_upload",
    "clip_sound",
    "discord_webhook",
    "share_targets",
    "minimize_to_tray",
    "launch_at_login",
    "cloud",
    "transcription",
};
const std::vector<std::string_view> cloud_keys = {"enabled",         "account_id",    "endpoint",
                                                  "bucket",          "access_key_id", "secret_access_key",
                                                  "public_base_url", "region",        "pause_while_gaming"};
const std::vector<std::string_view> transcription_keys = {"enabled", "whisper_bin", "model_path", "extra_args"};
const std::vector<std::string_view> app_keys = {"name", "exe", "path"};
const std::vector<std::string_view> share_target_keys = {"name", "url"};

std::string unknown_field_message(std::string_view key, const std::vector<std::string_view>& keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ", ";
        list += fmt::format("`{}`", keys[i]);
    }
    return fmt::format("unknown field `{}`, expected one of {}", key, list);
}

}  // namespace brivet
