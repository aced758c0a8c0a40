// Every event the core sends to the pages, with the name the pages listen
// for. A page subscribes by that name, so it never changes once shipped.
#pragma once

#include <string_view>

namespace brivet {

enum class PageEvent {
    clip_saved,         // a clip was written; payload its path
    clip_error,         // a save failed; payload the error chain joined by ": "
    clip_indexed,       // a clip's metadata and thumbnail were written; payload its path
    recording_stopped,  // the screen share ended; payload the reason
    share_progress,     // a share copy's encode; payload the percent done
    overlay_show,       // to the overlay window only; payload one notice
};

constexpr std::string_view page_event_name(PageEvent event) {
    switch (event) {
        case PageEvent::clip_saved:
            return "clip-saved";
        case PageEvent::clip_error:
            return "clip-error";
        case PageEvent::clip_indexed:
            return "clip-indexed";
        case PageEvent::recording_stopped:
            return "recording-stopped";
        case PageEvent::share_progress:
            return "share-progress";
        case PageEvent::overlay_show:
            return "overlay-show";
    }
    return "";
}

}  // namespace brivet
