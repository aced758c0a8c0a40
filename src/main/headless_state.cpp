#include "main/headless_state.hpp"

#include "main/save_config_hooks.hpp"

namespace brivet {

Result<std::unique_ptr<AppState>> make_headless_state(std::shared_ptr<platform::Autostart> autostart) {
    auto path = prepare_settings_file();
    // Commands reload the settings file themselves and report a broken file
    // in their own words, so a file that does not load only leaves the live
    // settings at their defaults here.
    auto loaded = load_config(path);
    Config config = loaded ? std::move(*loaded) : default_config();
    auto state = std::make_unique<AppState>();
    state->settings_path = path;
    fs::path clip_dir = config.clip_dir ? *config.clip_dir : default_clip_dir();
    std::error_code ec;
    fs::create_directories(clip_dir, ec);
    state->live = std::make_shared<SharedLiveSettings>(LiveSettings{clone_cloud_config(config.cloud), clip_dir});
    state->hotkey = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{config.hotkey, "registering", false});
    install_save_config_hooks(*state, std::move(autostart));
    return state;
}

}  // namespace brivet
