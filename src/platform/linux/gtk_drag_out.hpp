// The drag-out of files with GTK: a drag source offering "text/uri-list"
// with the copy action only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/drag_out.hpp"

namespace brivet::platform {

// The "text/uri-list" text of the files: one file URI per path (made
// absolute, percent-encoded), each followed by CR LF.
Result<std::string> file_uri_list(const std::vector<std::filesystem::path>& paths);

// GTK must be initialised; drag_files runs on the thread of the default
// main context.
class GtkDragOut : public DragOut {
public:
    GtkDragOut();
    ~GtkDragOut() override;
    GtkDragOut(const GtkDragOut&) = delete;
    GtkDragOut& operator=(const GtkDragOut&) = delete;

    Result<void> post_to_event_loop(std::function<void()> task) override;
    Result<void> drag_files(const std::vector<std::filesystem::path>& paths) override;

    // How many drags have begun and not yet ended (for tests).
    int drags_in_progress() const;
    // Cancels the drags under way (for tests; a user presses Escape).
    void cancel_all();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brivet::platform
