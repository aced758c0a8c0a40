// Hands a task to the GLib main loop (the GTK event loop). The task is always
// queued, never run inline, even when called on the loop's own thread.
#pragma once

#include <functional>

namespace brivet::platform {

void post_to_glib_loop(std::function<void()> task);

}  // namespace brivet::platform
