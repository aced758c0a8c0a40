#include "config/config.hpp"

#include <cstdlib>
#include <system_error>

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "capture/hotkey/hotkey_parser.hpp"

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

CloudConfig clone_cloud_config(const CloudConfig& cloud) { return cloud; }

Result<void> validate_config(const Config& c) {
    if (c.fps < 1 || c.fps > 480) return fail("fps must be 1-480");
    if (c.qp > 51) return fail("qp must be 0-51");
    if (c.buffer_secs == 0) return fail("buffer_secs must be at least 1");
    if (c.keyframe_interval_secs == 0) return fail("keyframe_interval_secs must be at least 1");
    if (c.width && *c.width % 2 != 0) return fail("width must be even");
    if (c.height && *c.height % 2 != 0) return fail("height must be even");
    if (auto parsed = parse_hotkey(c.hotkey); !parsed) {
        return fail(std::move(parsed.error()).context(fmt::format("hotkey \"{}\" is not understood", c.hotkey)));
    }
    return {};
}

fs::path default_clip_dir() {
    const char* home_env = std::getenv("HOME");
    fs::path home = (home_env && *home_env && is_valid_utf8(home_env)) ? fs::path(home_env) : fs::path(".");
    fs::path videos = home / "Videos";
    std::error_code ec;
    if (fs::is_directory(videos / "Dulo", ec)) return videos / "Dulo";
    return videos / "Brivet";
}

}  // namespace brivet
