// The upload thread: every 20 s it uploads the clips of the live clip folder
// that have no upload marker, newest first, while the cloud settings are
// complete, and holds off while a full-screen window is in front when the
// settings ask for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "config/config.hpp"
#include "platform/fullscreen.hpp"

namespace brivet::cloud {

inline constexpr std::chrono::seconds upload_pass_interval{20};
// A clip written to this recently may still be growing: a later pass takes it.
inline constexpr std::chrono::seconds upload_settle_time{60};

struct UploadPassReport {
    int uploaded = 0;
    bool listed = false;  // the folder was listed (settings complete, no pause)
};

// One pass over copies of the settings: stops at the first failed upload and
// before the next upload when a full-screen window came to the front.
UploadPassReport run_upload_pass(const CloudConfig& cfg, const std::filesystem::path& clip_dir,
                                 platform::FullscreenProbe& fullscreen, std::chrono::system_clock::time_point now);

// What a pass works with: copies of the cloud settings and the clip folder
// in force when it starts.
struct UploadSettings {
    CloudConfig cloud;
    std::filesystem::path clip_dir;
};
// Answers the settings in force; called once per pass.
using UploadSettingsSource = std::function<UploadSettings()>;

// Passes until stop is requested, each after a sleep of interval.
void upload_loop(const UploadSettingsSource& settings, platform::FullscreenProbe& fullscreen,
                 std::chrono::milliseconds interval, std::stop_token stop);

// The body of the detached upload thread; never returns.
[[noreturn]] void upload_thread_main(UploadSettingsSource settings,
                                     std::unique_ptr<platform::FullscreenProbe> fullscreen);

}  // namespace brivet::cloud
