/*
 * Builds the Linux detection services: windows over XCB, processes and their images from /proc,
 * icons found through that window system and the environment's icon folders, and desktop-entry
 * programs looked up in the environment's data folders with PATH, empty when unset.
 */
#include "platform/linux/linux_detection_services.hpp"

#include <cstdlib>

#include "platform/linux/desktop_app_icons.hpp"
#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/proc_process_images.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/xcb_window_system.hpp"

namespace brivet::platform {

DetectionServices make_linux_detection_services() {
    DetectionServices services;
    services.windows = make_xcb_window_system();
    services.processes = make_proc_process_table();
    services.images = make_proc_process_images();
    services.icons = make_desktop_app_icons(services.windows, icon_search_dirs_from_env());
    const char* path = std::getenv("PATH");
    services.programs = make_desktop_entry_programs(icon_search_dirs_from_env().data_dirs, path ? path : "");
    return services;
}

}  // namespace brivet::platform
