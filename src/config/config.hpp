// The settings record: every setting of the program in one value, with its
// nested records, defaults and validation, and the settings file that holds
// it (located in the data folder, loaded with the secret unprotected and the
// record validated, written with the secret protected).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct AudioApp {
    std::string name;
    std::string exe;
    std::string path;
    bool operator==(const AudioApp&) const = default;
};

struct GameApp {
    std::string name;
    std::string exe;
    std::string path;
    bool operator==(const GameApp&) const = default;
};

struct ShareTarget {
    std::string name;
    std::string url;  // "{name}" and "{url}" are replaced when sharing
    bool operator==(const ShareTarget&) const = default;
};

// The member initialisers are the record defaults; a nested table read from a
// file or a page starts from empty values instead (see the readers).
struct CloudConfig {
    bool enabled = false;
    std::string account_id;
    std::string endpoint;
    std::string bucket;
    std::string access_key_id;
    std::string secret_access_key;  // plain in memory, protected in the file
    std::string public_base_url;
    std::string region = "auto";
    bool pause_while_gaming = true;
    bool operator==(const CloudConfig&) const = default;
};

struct TranscriptionConfig {
    bool enabled = false;
    std::string whisper_bin;
    std::string model_path;
    std::vector<std::string> extra_args;
    bool operator==(const TranscriptionConfig&) const = default;
};

// Fields in declaration order: the order of the keys in the settings file and
// in the JSON form.
struct Config {
    std::uint32_t buffer_secs = 120;
    std::uint32_t fps = 60;
    std::uint32_t qp = 18;
    std::uint32_t keyframe_interval_secs = 2;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::string hotkey = "F9";
    std::optional<fs::path> clip_dir;
    std::string clip_name_template = "Brivet {date} {time}";
    std::vector<AudioApp> audio_apps;
    std::vector<GameApp> game_apps;
    bool game_hud_enabled = true;
    bool capture_desktop_audio = true;
    bool capture_microphone = true;
    std::optional<double> storage_limit_gb;  // units of 1,000,000,000 bytes
    std::optional<std::uint32_t> retention_days;
    bool retention_requires_upload = false;
    std::string clip_sound = "bloom";
    std::string discord_webhook;
    std::vector<ShareTarget> share_targets;
    bool minimize_to_tray = true;
    bool launch_at_login = false;
    CloudConfig cloud;
    TranscriptionConfig transcription;
    bool operator==(const Config&) const = default;
};

// Every default, with the three default audio applications and share targets.
Config default_config();
std::vector<ShareTarget> default_share_targets();
std::vector<AudioApp> default_audio_apps();

// A deep copy of the cloud settings (taken under LiveSettings' read lock).
CloudConfig clone_cloud_config(const CloudConfig& cloud);

// Checks the limits of the settings table (settings_tables.hpp); the broken
// limit of lowest rank decides the error ("fps must be 1-480", ...,
// `hotkey "{}" is not understood`).
Result<void> validate_config(const Config& config);

// The clip folder used when the settings name none: $HOME/Videos/Dulo when
// that folder exists, else $HOME/Videos/Brivet. Creates nothing.
fs::path default_clip_dir();

// The settings file "brivet.toml" in the data folder. Creates the data folder
// and, on first use, adopts "brivet.toml" or "dulo.toml" from the folder of
// the running executable. Never fails.
fs::path prepare_settings_file();
// The same with the data folder and the executable's folder given.
fs::path prepare_settings_file_in(const fs::path& data_folder, const std::optional<fs::path>& executable_folder);

// Loads the settings file: a missing file is created with the defaults (which
// are returned unvalidated); otherwise the file is read, parsed, its secret
// unprotected (an unreadable secret becomes empty) and the record validated.
Result<Config> load_config(const fs::path& path);

// Writes the record with its secret protected. The write replaces the file
// atomically and is serialised with every other settings write of the process.
Result<void> write_config(const Config& config, const fs::path& path);

}  // namespace brivet
