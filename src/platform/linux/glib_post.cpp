/*
 * Runs a task once on the GLib main loop: the task is boxed on the heap, and GLib's destroy
 * notifier frees it after the idle source is removed.
 */
#include "platform/linux/glib_post.hpp"

#include <glib.h>

namespace brivet::platform {

void post_to_glib_loop(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace brivet::platform
