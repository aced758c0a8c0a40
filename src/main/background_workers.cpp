#include "main/background_workers.hpp"

#include <thread>

#include "library/indexing.hpp"

namespace brivet {

void start_background_workers(std::shared_ptr<SharedLiveSettings> live, const std::filesystem::path& settings_path,
                              const std::filesystem::path& clip_dir) {
    std::thread(index_thread_main, clip_dir).detach();
    (void)live;
    (void)settings_path;
    // Still to add as their owners land them: the upload thread (with `live`)
    // and the retention thread (with `settings_path` and `live`).
}

}  // namespace brivet
