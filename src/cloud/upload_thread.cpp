/*
 * Runs background uploading. upload_thread_main drives upload_loop, which sleeps one interval,
 * reads fresh settings and calls run_upload_pass. A pass lists the clip folder and uploads each
 * clip that is not already marked, not hidden and not too recent, under its clip_object_key, then
 * records its marker. The full-screen probe is checked before listing and again before each
 * upload.
 */
#include "cloud/upload_thread.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "cloud/endpoint.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "library/clip_list.hpp"

namespace brivet::cloud {

namespace {

// Hidden names are temporary files of exports and downloads.
bool is_hidden(const std::filesystem::path& clip) { return clip.filename().native().starts_with('.'); }

}  // namespace

UploadPassReport run_upload_pass(const CloudConfig& cfg, const std::filesystem::path& clip_dir,
                                 platform::FullscreenProbe& fullscreen, std::chrono::system_clock::time_point now) {
    UploadPassReport report;
    if (!cloud_is_configured(cfg)) return report;
    // A pause at this point returns before listing, so listed stays false.
    if (cfg.pause_while_gaming && fullscreen.foreground_is_fullscreen()) return report;
    report.listed = true;
    const auto now_secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    for (const ClipInfo& clip : list_clip_files(clip_dir)) {
        if (clip.uploaded_url) continue;
        if (is_hidden(clip.path)) continue;
        // clip.modified is read as seconds since 1970: a clip changed 100 s ago is taken, one
        // changed 30 s ago waits for a later pass.
        if (now_secs - static_cast<std::int64_t>(clip.modified) < upload_settle_time.count()) continue;
        if (cfg.pause_while_gaming && fullscreen.foreground_is_fullscreen()) return report;
        auto url = upload_object(cfg, clip.path, clip_object_key(clip.path));
        // A failed upload ends the pass; the clips after it wait for the next pass.
        if (!url) {
            log::warn("brivet", "upload of {} failed: {:#}", clip.name, url.error());
            return report;
        }
        (void)write_upload_marker(clip.path, *url);
        log::info("brivet", "uploaded {} -> {}", clip.name, *url);
        ++report.uploaded;
    }
    return report;
}

void upload_loop(const UploadSettingsSource& settings, platform::FullscreenProbe& fullscreen,
                 std::chrono::milliseconds interval, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            // The predicate is always false, so this wait returns false and lasts the full
            // interval unless a stop request cuts it short; the check below is what ends the loop
            // then.
            if (wake.wait_for(lock, stop, interval, [] { return false; })) return;
            if (stop.stop_requested()) return;
        }
        // Settings are read once per pass, so a change takes effect at the next pass.
        const UploadSettings copy = settings();
        run_upload_pass(copy.cloud, copy.clip_dir, fullscreen, std::chrono::system_clock::now());
    }
}

void upload_thread_main(UploadSettingsSource settings, std::unique_ptr<platform::FullscreenProbe> fullscreen) {
    // The first pass runs only after one full interval has passed.
    upload_loop(settings, *fullscreen, upload_pass_interval, std::stop_token{});
    // A default stop token never asks to stop; the loop only ends with the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace brivet::cloud
