// The desktop's folder chooser, through which the user picks a folder (the
// clip folder of Settings).
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"

namespace brivet::platform {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Shows a chooser of folders titled `title`, starting in `start` (used
    // only when it names an existing folder), and waits until the user closes
    // it. Answers the chosen folder's path, or nothing when the user
    // cancelled. Fails when no chooser can be shown (no display, no event
    // loop). Call it from a worker thread, never from the event loop's own.
    virtual Result<std::optional<std::string>> pick_folder(const std::string& title, const std::string& start) = 0;
};

}  // namespace brivet::platform
