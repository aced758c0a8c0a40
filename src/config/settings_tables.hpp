// The settings records described once. Each table lists a record's fields in
// declaration order, the order of the keys in the settings file and in the
// page's JSON; with each field its key, its member, whether changing it needs
// a restart and the limit its value must keep. The conversion follows from the
// member's type (see field_values.hpp).
#pragma once

#include <tuple>

#include "config/config.hpp"
#include "config/record_table.hpp"

namespace brivet {

// The hotkey must be understood by the hotkey parser.
Result<void> hotkey_is_understood(std::string_view hotkey);

template <>
struct RecordTable<Config> {
    static constexpr std::string_view name = "struct Config";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refused;
    // A key missing at the top takes the record default.
    static Config when_missing() { return default_config(); }
    static constexpr auto fields = std::tuple{
        field("buffer_secs", &Config::buffer_secs, RestartNeed::buffer_length,
              Limit{.rank = 3, .min = 1, .message = "buffer_secs must be at least 1"}),
        field("fps", &Config::fps, RestartNeed::frame_rate,
              Limit{.rank = 1, .min = 1, .max = 480, .message = "fps must be 1-480"}),
        field("qp", &Config::qp, RestartNeed::quality, Limit{.rank = 2, .max = 51, .message = "qp must be 0-51"}),
        field("keyframe_interval_secs", &Config::keyframe_interval_secs, RestartNeed::keyframe_interval,
              Limit{.rank = 4, .min = 1, .message = "keyframe_interval_secs must be at least 1"}),
        field("width", &Config::width, RestartNeed::resolution,
              Limit{.rank = 5, .even = true, .message = "width must be even"}),
        field("height", &Config::height, RestartNeed::resolution,
              Limit{.rank = 6, .even = true, .message = "height must be even"}),
        field("hotkey", &Config::hotkey, RestartNeed::none,
              Limit{.rank = 7, .message = "hotkey \"{}\" is not understood", .text_rule = hotkey_is_understood}),
        field("clip_dir", &Config::clip_dir),
        field("clip_name_template", &Config::clip_name_template),
        field("audio_apps", &Config::audio_apps, RestartNeed::audio_sources),
        field("game_apps", &Config::game_apps),
        field("game_hud_enabled", &Config::game_hud_enabled),
        field("capture_desktop_audio", &Config::capture_desktop_audio, RestartNeed::audio_sources),
        field("capture_microphone", &Config::capture_microphone, RestartNeed::audio_sources),
        field("storage_limit_gb", &Config::storage_limit_gb),
        field("retention_days", &Config::retention_days),
        field("retention_requires_upload", &Config::retention_requires_upload),
        field("clip_sound", &Config::clip_sound),
        field("discord_webhook", &Config::discord_webhook),
        field("share_targets", &Config::share_targets),
        field("minimize_to_tray", &Config::minimize_to_tray),
        field("launch_at_login", &Config::launch_at_login),
        field("cloud", &Config::cloud),
        field("transcription", &Config::transcription),
    };
};

// A key missing inside a nested table takes the empty value of its kind, not
// the record default: a present [cloud] without region has an empty region.
template <>
struct RecordTable<CloudConfig> {
    static constexpr std::string_view name = "struct CloudConfig";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refused;
    static CloudConfig when_missing() {
        CloudConfig empty;
        empty.region.clear();
        empty.pause_while_gaming = false;
        return empty;
    }
    static constexpr auto fields = std::tuple{
        field("enabled", &CloudConfig::enabled),
        field("account_id", &CloudConfig::account_id),
        field("endpoint", &CloudConfig::endpoint),
        field("bucket", &CloudConfig::bucket),
        field("access_key_id", &CloudConfig::access_key_id),
        field("secret_access_key", &CloudConfig::secret_access_key),
        field("public_base_url", &CloudConfig::public_base_url),
        field("region", &CloudConfig::region),
        field("pause_while_gaming", &CloudConfig::pause_while_gaming),
    };
};

template <>
struct RecordTable<TranscriptionConfig> {
    static constexpr std::string_view name = "struct TranscriptionConfig";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refused;
    static TranscriptionConfig when_missing() { return {}; }
    static constexpr auto fields = std::tuple{
        field("enabled", &TranscriptionConfig::enabled),
        field("whisper_bin", &TranscriptionConfig::whisper_bin),
        field("model_path", &TranscriptionConfig::model_path),
        field("extra_args", &TranscriptionConfig::extra_args),
    };
};

// Audio and game applications share their shape. An audio application's name
// and exe pick what the recorder captures; its path does not.
template <class App>
constexpr auto application_fields(RestartNeed restart) {
    return std::tuple{field("name", &App::name, restart), field("exe", &App::exe, restart), field("path", &App::path)};
}

template <>
struct RecordTable<AudioApp> {
    static constexpr std::string_view name = "struct AudioApp";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::skipped;
    static AudioApp when_missing() { return {}; }
    static constexpr auto fields = application_fields<AudioApp>(RestartNeed::audio_sources);
};

template <>
struct RecordTable<GameApp> {
    static constexpr std::string_view name = "struct GameApp";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::skipped;
    static GameApp when_missing() { return {}; }
    static constexpr auto fields = application_fields<GameApp>(RestartNeed::none);
};

template <>
struct RecordTable<ShareTarget> {
    static constexpr std::string_view name = "struct ShareTarget";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::skipped;
    static ShareTarget when_missing() { return {}; }
    static constexpr auto fields = std::tuple{field("name", &ShareTarget::name), field("url", &ShareTarget::url)};
};

}  // namespace brivet
