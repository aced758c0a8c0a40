// What a save tells, for each way it is asked for: the program's own
// application handle over recording stand-ins for the windows (the pages'
// events and the overlay's) and for the cue of each notice.
#include "shell/save_announcer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_window_host.hpp"
#include "shell/desktop_app.hpp"

namespace brivet {
namespace {

struct NoOpener : platform::Opener {
    Result<void> open(const std::string&) override { return {}; }
};
struct NoCuePlayer : platform::CuePlayer {
    void play_file(const std::filesystem::path&) override {}
};

struct Heard {
    std::vector<std::string> page;     // "event payload", to every window
    std::vector<std::string> overlay;  // the overlay window's payloads
    std::vector<std::string> cues;     // the notice kinds whose cue was asked for
};

enum class Outcome { saved, failed };

// One save asked for `asked_by`, told at each step a save goes through.
Heard announce_one_save(SaveAskedBy asked_by, Outcome outcome) {
    FakeWindowHost windows;
    windows.add_window("main");  // open but not in front: the notices show
    windows.add_window("overlay");
    NoOpener opener;
    NoCuePlayer player;
    Heard heard;
    DesktopApp app(windows, opener, player, [&](const std::string& kind) { heard.cues.push_back(kind); }, {});
    app.overlay_ready();

    const std::filesystem::path clip = "/clips/Hades 2025-03-07 21-05-09.mp4";
    const SaveAnnouncer announce(app, asked_by, {"42s", "Hades", "icon.png"});
    announce.saving();
    if (outcome == Outcome::saved) {
        announce.saved(clip);
        announce.indexed(clip);
    } else {
        announce.failed(Error("nothing buffered yet").context("could not save"));
    }

    for (const auto& e : windows.emitted()) {
        if (!e.label) {
            heard.page.push_back(e.event + " " + e.payload);
        } else {
            EXPECT_EQ(*e.label, "overlay");
            EXPECT_EQ(e.event, "overlay-show");
            heard.overlay.push_back(e.payload);
        }
    }
    return heard;
}

const std::string kSavingNotice =
    R"({"kind":"saving","text":"Clipping the last 42s","hint":"Saving…","hotkey":"","game":"Hades","icon":"icon.png","ms":20000})";
const std::string kSavedNotice =
    R"({"kind":"saved","text":"Clipped the last 42s","hint":"Hades 2025-03-07 21-05-09.mp4","hotkey":"","game":"Hades","icon":"icon.png","ms":2600})";
const std::string kErrorNotice =
    R"({"kind":"error","text":"Clip failed","hint":"Open Brivet for the reason","hotkey":"","game":"Hades","icon":"icon.png","ms":4000})";
const std::string kClipSaved = R"(clip-saved "/clips/Hades 2025-03-07 21-05-09.mp4")";
const std::string kClipIndexed = R"(clip-indexed "/clips/Hades 2025-03-07 21-05-09.mp4")";
const std::string kClipError = R"(clip-error "could not save: nothing buffered yet")";

struct SaveCase {
    const char* what;
    SaveAskedBy asked_by;
    Outcome outcome;
    std::vector<std::string> page;
    std::vector<std::string> overlay;
    std::vector<std::string> cues;
};

TEST(SaveAnnouncer, EachWayOfAskingTellsThePagesTheOverlayAndTheCuesItsOwnShare) {
    const SaveCase cases[] = {
        // Pressed over a game: the overlay follows the save, the pages hear
        // the clip and again once its side files are written.
        {"hotkey, saved",
         SaveAskedBy::hotkey,
         Outcome::saved,
         {kClipSaved, kClipIndexed},
         {kSavingNotice, kSavedNotice},
         {"saving", "saved"}},
        {"hotkey, failed",
         SaveAskedBy::hotkey,
         Outcome::failed,
         {kClipError},
         {kSavingNotice, kErrorNotice},
         {"saving", "error"}},
        // The tray's save tells the pages only, once the clip is complete.
        {"tray, saved", SaveAskedBy::tray_menu, Outcome::saved, {kClipSaved}, {}, {}},
        {"tray, failed", SaveAskedBy::tray_menu, Outcome::failed, {kClipError}, {}, {}},
        // The page that asked reads the answer and tells the user itself.
        {"page, saved", SaveAskedBy::page_command, Outcome::saved, {}, {}, {}},
        {"page, failed", SaveAskedBy::page_command, Outcome::failed, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const Heard heard = announce_one_save(c.asked_by, c.outcome);
        EXPECT_EQ(heard.page, c.page) << c.what;
        EXPECT_EQ(heard.overlay, c.overlay) << c.what;
        EXPECT_EQ(heard.cues, c.cues) << c.what;
    }
}

}  // namespace
}  // namespace brivet
