/*
 * Starts two detached threads. The upload thread gets a fresh copy of the live cloud settings and
 * clip folder on every call of upload_settings. The retention thread reads the folder from the
 * live settings and its limits from the settings file.
 */
#include "main/background_workers.hpp"

#include <thread>

#include "base/named_thread.hpp"
#include "cloud/upload_thread.hpp"
#include "library/retention.hpp"
#include "main/commands/library_commands.hpp"
#include "platform/linux/fullscreen_x11.hpp"

namespace brivet {

void start_background_workers(std::shared_ptr<SharedLiveSettings> live, const std::filesystem::path& settings_path) {
    auto upload_settings = [live] {
        LiveSettings copy = live->read();
        // The copy is taken under the read lock, so the cloud settings and the clip folder come
        // from the same save.
        return cloud::UploadSettings{std::move(copy.cloud), std::move(copy.clip_dir)};
    };
    start_named_thread("upload", [upload_settings] {
        cloud::upload_thread_main(upload_settings, make_x11_fullscreen_probe());
    }).detach();
    start_named_thread("retention", [source = retention_source(settings_path, live)] {
        retention_thread_main(source);
    }).detach();
}

}  // namespace brivet
