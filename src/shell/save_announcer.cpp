/*
 * Maps the way a save was asked for to an audience, and sends that audience's overlay notices and
 * page events. The caller calls saving first, then saved or failed, and then indexed once a saved
 * clip's side files are written. Each of these methods looks up the audience again from the stored
 * way.
 */
#include "shell/save_announcer.hpp"

#include "base/utf8_lossy.hpp"

namespace brivet {

namespace {

// Who hears of a save asked for one way.
struct SaveAudience {
    bool overlay;         // the "saving" notice, then the outcome's
    bool outcome_events;  // "clip-saved" or "clip-error"
    bool indexed_event;   // "clip-indexed", for a clip announced before its side files
};

// The final return is reached only for a value outside the enum; its all-false audience tells
// nobody.
constexpr SaveAudience audience_of(SaveAskedBy asked_by) {
    switch (asked_by) {
        case SaveAskedBy::hotkey:
            return {.overlay = true, .outcome_events = true, .indexed_event = true};
        case SaveAskedBy::tray_menu:
            return {.overlay = false, .outcome_events = true, .indexed_event = false};
        case SaveAskedBy::page_command:
            return {.overlay = false, .outcome_events = false, .indexed_event = false};
    }
    return {};
}

// The native path goes through utf8_lossy, so a file name that is not valid UTF-8 still becomes a
// JSON string.
OrderedJson path_payload(const std::filesystem::path& clip) { return OrderedJson(utf8_lossy(clip.native())); }

}  // namespace

SaveAnnouncer::SaveAnnouncer(AppHandle& app, SaveAskedBy asked_by, SaveNoticeDetails details)
    : app_(app), asked_by_(asked_by), details_(std::move(details)) {}

void SaveAnnouncer::saving() const {
    if (!audience_of(asked_by_).overlay) return;
    // The 20000 ms keeps "saving" visible long enough for the outcome notice to replace it. The
    // text reads, for example, "Clipping the last 42s".
    app_.show_overlay(
        {"saving", "Clipping the last " + details_.buffered, "Saving\u2026", "", details_.game, details_.icon, 20000});
}

void SaveAnnouncer::saved(const std::filesystem::path& clip) const {
    const SaveAudience audience = audience_of(asked_by_);
    if (audience.overlay) {
        // The hint names only the clip's file name, and the notice lasts 2600 ms.
        app_.show_overlay({"saved", "Clipped the last " + details_.buffered, utf8_lossy(clip.filename().native()), "",
                           details_.game, details_.icon, 2600});
    }
    if (audience.outcome_events) app_.emit_event(PageEvent::clip_saved, path_payload(clip));
}

void SaveAnnouncer::failed(const Error& why) const {
    const SaveAudience audience = audience_of(asked_by_);
    if (audience.overlay) {
        app_.show_overlay(
            {"error", "Clip failed", "Open Brivet for the reason", "", details_.game, details_.icon, 4000});
    }
    // The page gets the error in its alternate "{:#}" format as a JSON string.
    if (audience.outcome_events) app_.emit_event(PageEvent::clip_error, OrderedJson(fmt::format("{:#}", why)));
}

void SaveAnnouncer::indexed(const std::filesystem::path& clip) const {
    // The pages drew the clip without its side files; now they can show them.
    if (audience_of(asked_by_).indexed_event) app_.emit_event(PageEvent::clip_indexed, path_payload(clip));
}

}  // namespace brivet
