/*
 * Builds the default settings record and its default lists of audio applications and share
 * targets. Also checks a hotkey text by parsing it, validates a whole record against its table
 * limits, and chooses the default clip folder from HOME without creating anything.
 */
#include "config/config.hpp"

#include <cstdlib>
#include <system_error>

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "capture/hotkey/hotkey_parser.hpp"
#include "config/field_limits.hpp"
#include "config/settings_tables.hpp"

namespace brivet {

std::vector<AudioApp> default_audio_apps() {
    return {
        {"Discord", "Discord.exe", ""},
        {"Roblox", "RobloxPlayerBeta.exe", ""},
        {"Spotify", "Spotify.exe", ""},
    };
}

std::vector<ShareTarget> default_share_targets() {
    return {
        {"X", "https://x.com/intent/post?text={name}&url={url}"},
        {"Reddit", "https://www.reddit.com/submit?url={url}&title={name}"},
        {"WhatsApp", "https://wa.me/?text={url}"},
    };
}

Config default_config() {
    Config c;
    c.audio_apps = default_audio_apps();
    c.share_targets = default_share_targets();
    return c;
}

// Every member is a plain value, so the copy shares nothing with the original.
CloudConfig clone_cloud_config(const CloudConfig& cloud) { return cloud; }

Result<void> hotkey_is_understood(std::string_view hotkey) {
    auto parsed = parse_hotkey(hotkey);
    // The parser's error is passed on unchanged.
    if (!parsed) return fail(std::move(parsed.error()));
    return {};
}

Result<void> validate_config(const Config& config) { return check_limits(config); }

fs::path default_clip_dir() {
    const char* home_env = std::getenv("HOME");
    // A HOME that is unset, empty or not valid UTF-8 falls back to ".", which gives
    // "./Videos/Brivet".
    fs::path home = (home_env && *home_env && is_valid_utf8(home_env)) ? fs::path(home_env) : fs::path(".");
    fs::path videos = home / "Videos";
    std::error_code ec;
    // If the directory check itself fails, the folder counts as absent.
    if (fs::is_directory(videos / "Dulo", ec)) return videos / "Dulo";
    return videos / "Brivet";
}

}  // namespace brivet
