/*
 * Checks that every path to drag still exists, then either drags at once (drag_files_out) or posts
 * the drag to the DragOut's event loop (start_file_drag), where the paths are checked a second
 * time.
 */
#include "library/file_drag.hpp"

#include <sys/stat.h>

#include "base/files.hpp"
#include "base/log.hpp"

namespace brivet {

Result<void> check_drag_paths(const std::vector<fs::path>& paths) {
    if (paths.empty()) return fail("nothing to drag");
    for (const auto& p : paths) {
        struct stat st {};
        // stat follows links, so a dangling link counts as gone; only the first missing path is
        // reported.
        if (::stat(p.c_str(), &st) != 0) return failf("{} no longer exists", display(p));
    }
    return {};
}

Result<void> drag_files_out(platform::DragOut& drag, const std::vector<fs::path>& paths) {
    if (auto ok = check_drag_paths(paths); !ok) return ok;
    return drag.drag_files(paths);
}

Result<void> start_file_drag(const std::shared_ptr<platform::DragOut>& drag, std::vector<fs::path> paths) {
    if (auto ok = check_drag_paths(paths); !ok) return ok;
    if (!drag) return fail("could not start the drag: no desktop shell is running");
    // The lambda holds its own shared_ptr, keeping the DragOut alive until the job runs. Success
    // here only means the job was posted, before any drag has happened.
    auto posted = drag->post_to_event_loop([drag, paths = std::move(paths)] {
        if (auto r = drag_files_out(*drag, paths); !r) log::warn("brivet", "file drag failed: {:#}", r.error());
    });
    if (!posted) return failf("could not start the drag: {}", posted.error());
    return {};
}

}  // namespace brivet
