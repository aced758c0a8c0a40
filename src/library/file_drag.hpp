// Dragging clips out of the library into other programs.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "base/error.hpp"
#include "platform/drag_out.hpp"

namespace brivet {

namespace fs = std::filesystem;

// "nothing to drag" for an empty list; "{} no longer exists" for the first
// path whose metadata cannot be read.
Result<void> check_drag_paths(const std::vector<fs::path>& paths);

// On the event-loop thread: checks the paths again (a clip may have gone
// meanwhile) and starts the drag.
Result<void> drag_files_out(platform::DragOut& drag, const std::vector<fs::path>& paths);

// The body of start_file_drag: checks the paths, hands the drag to the
// event-loop thread and returns at once. A failed drag is logged there as
// WARN "file drag failed: {:#}".
Result<void> start_file_drag(const std::shared_ptr<platform::DragOut>& drag, std::vector<fs::path> paths);

}  // namespace brivet
