// Dragging files out to other programs (a chat window, a file manager, an
// upload field): the files are offered for copying only, never moved.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "base/error.hpp"

namespace brivet::platform {

class DragOut {
public:
    virtual ~DragOut() = default;
    // Hands work to the event-loop thread, which owns the windows and the
    // drag; fails when it cannot be handed over.
    virtual Result<void> post_to_event_loop(std::function<void()> task) = 0;
    // On the event-loop thread: starts a drag that offers the files for
    // copying. Returns once the drag is under way; it ends when the user
    // drops or cancels it.
    virtual Result<void> drag_files(const std::vector<std::filesystem::path>& paths) = 0;
};

}  // namespace brivet::platform
