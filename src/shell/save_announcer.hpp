// What the user is told about a save, whichever way it was asked for. The
// ways differ on purpose:
// - the hotkey is pressed over a game, so the overlay shows "saving" and then
//   the outcome, each with its cue, and the pages hear "clip-saved" (then
//   "clip-indexed" once the clip's side files follow) or "clip-error";
// - the tray's "Save clip now" saves on the event loop, holding the windows
//   until the clip and its side files are written; then the pages hear
//   "clip-saved" or "clip-error", and no notice shows and no cue plays;
// - the page's save_clip command answers the page, which gives its own
//   feedback; nothing else is told.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "shell/app_handle.hpp"

namespace brivet {

enum class SaveAskedBy { hotkey, tray_menu, page_command };

// What the notices name: how much the buffer held when the save began
// ("42s", "3m") and the game in front.
struct SaveNoticeDetails {
    std::string buffered;
    std::string game;
    std::string icon;
};

// Tells one save's progress to the pages and the overlay (whose notices
// bring their cues), as its way asks.
class SaveAnnouncer {
public:
    SaveAnnouncer(AppHandle& app, SaveAskedBy asked_by, SaveNoticeDetails details = {});

    // Before the clip is written.
    void saving() const;
    // The clip is written; its metadata and thumbnail may follow.
    void saved(const std::filesystem::path& clip) const;
    void failed(const Error& why) const;
    // The clip's metadata and thumbnail are written.
    void indexed(const std::filesystem::path& clip) const;

private:
    AppHandle& app_;
    SaveAskedBy asked_by_;
    SaveNoticeDetails details_;
};

}  // namespace brivet
