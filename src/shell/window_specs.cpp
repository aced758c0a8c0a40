/*
 * Fills the specs of the two windows. The main window is shown and focused at start, with the page
 * drawing its frame. The overlay is small, fixed in size, hidden at start and placed at (18, 18);
 * it stays on top, takes no focus and keeps off the taskbar.
 */
#include "shell/window_specs.hpp"

#include "shell/overlay_notices.hpp"

namespace brivet {

platform::WindowSpec main_window_spec() {
    platform::WindowSpec w;
    w.label = kMainWindow;
    w.page = "index.html";
    w.title = "Brivet";
    w.width = 1280;
    w.height = 800;
    w.min_size = {{820, 600}};
    w.decorations = false;  // the page draws its own title bar
    w.transparent = true;
    w.visible = true;
    w.focused = true;
    return w;
}

platform::WindowSpec overlay_window_spec() {
    platform::WindowSpec w;
    w.label = kOverlayWindow;
    w.page = "overlay.html";
    w.title = "Brivet overlay";
    w.width = 420;
    w.height = 120;
    w.position = {{18, 18}};
    w.resizable = false;
    w.visible = false;
    w.transparent = true;
    w.decorations = false;
    w.always_on_top = true;
    w.focused = false;
    w.skip_taskbar = true;
    return w;
}

}  // namespace brivet
