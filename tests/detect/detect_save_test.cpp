// The game watcher on a real desktop: a listed game that starts gets one
// "ready" notice and becomes the current game, and a clip saved while it is
// in front carries its name. A stalled Roblox web API delays a save by its
// time-out at most.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "bin/brivet-synthclip/synthetic_recorder.hpp"
#include "config/config.hpp"
#include "desktop_windows.hpp"
#include "detect/detection.hpp"
#include "platform/linux/linux_detection_services.hpp"
#include "save/save_replay.hpp"
#include "shell/recorded_app.hpp"
#include "support/test_env.hpp"
#include "support/tls_peer.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;
using namespace brivet::testing;
using namespace std::chrono_literals;

struct Desktop {
    ScratchDir dir;
    ScopedEnv local{"LOCALAPPDATA", (dir / "local").string()};
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
    ScopedEnv data_dirs{"XDG_DATA_DIRS", (dir / "shared").string()};
    std::optional<Running> wm = start_window_manager(dir / "home");
};

// A short clip of the synthetic screen, saved with the detection's view of
// the window in front; its file name is the game label.
Result<fs::path> save_clip_now(detect::Detection& detection, const fs::path& clip_dir) {
    SyntheticRecorderOptions o;
    o.encoder = EncoderSettings{160, 90, 15, 30, 1};
    o.buffer_secs = 10;
    o.tracks = {"Desktop"};
    o.clip_name_template = "{game}";
    o.clip_dir = clip_dir;
    fs::create_directories(clip_dir);
    auto rec = SyntheticRecorder::start(o);
    if (!rec) return fail(std::move(rec.error()));
    auto foreground = detection.foreground_info();
    // The encoder's start (its trial encode) can take many seconds on a busy
    // machine: save as soon as something is buffered.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (;;) {
        Result<fs::path> saved = save_replay((*rec)->recorder(), *foreground);
        if (saved || std::chrono::steady_clock::now() > deadline ||
            saved.error().chained().find("nothing buffered yet") == std::string::npos) {
            return saved;
        }
        std::this_thread::sleep_for(200ms);
    }
}

TEST(GameWatcherOnDesktop, StartingGameIsAnnouncedOnceAndNamesTheClip) {
    if (!have_display()) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    Desktop d;
    ASSERT_TRUE(d.wm);
    const fs::path settings = d.dir / "local/com.tamso.brivet/brivet.toml";
    fs::create_directories(settings.parent_path());
    Config config = default_config();
    config.buffer_secs = 90;
    config.hotkey = "Ctrl+F9";
    config.game_apps = {{"", "HollowGame.exe", ""}};
    ASSERT_TRUE(write_config(config, settings));

    // The watcher thread runs for the rest of the process, like the program's.
    static RecordedApp app;
    auto detection = detect::make_detection(platform::make_linux_detection_services());
    detect::start_game_watcher(detection, app, settings);

    const fs::path game = copy_program_as(d.dir / "games", "HollowGame.exe");
    auto window = open_test_window(game, {"Hollow Game", "--icon", "3060ff"});
    ASSERT_TRUE(eventually([&] { return !app.overlays().empty(); }, 20s)) << "no ready notice";
    // A few more passes see the same process and announce nothing new.
    std::this_thread::sleep_for(3500ms);
    const auto notices = app.overlays();
    ASSERT_EQ(notices.size(), 1u);
    const OverlayPayload& ready = notices[0];
    EXPECT_EQ(ready.kind, "ready");
    EXPECT_EQ(ready.text, "Ready to clip");
    EXPECT_EQ(ready.hint, "Clip the last 2 minutes");
    EXPECT_EQ(ready.hotkey, "Ctrl+F9");
    EXPECT_EQ(ready.game, "HollowGame");
    EXPECT_EQ(ready.ms, 4500u);
    EXPECT_EQ(fs::path(ready.icon).parent_path(), d.dir / "local/com.tamso.brivet/icon-cache");
    EXPECT_TRUE(fs::is_regular_file(ready.icon));
    EXPECT_EQ(detection->current_game().get(), (CurrentGameInfo{"HollowGame", ready.icon}));

    ASSERT_TRUE(eventually([&] { return activate(window.id) && detection->foreground_title() == "Hollow Game"; }));
    auto clip = save_clip_now(*detection, d.dir / "clips");
    ASSERT_TRUE(clip) << clip.error().chained();
    EXPECT_EQ(clip->filename(), "Hollow Game.mp4");

    // The game ends: the slot empties.
    window.process.reset();
    EXPECT_TRUE(eventually([&] { return detection->current_game().get() == CurrentGameInfo{}; }, 20s));
}

TEST(GameWatcherOnDesktop, StalledPlaceLookupStillSavesTheClip) {
    if (!have_display()) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    Desktop d;
    ASSERT_TRUE(d.wm);
    auto pki = make_test_pki(d.dir.path(), {"apis.roblox.com", "games.roblox.com"});
    ASSERT_TRUE(pki);
    auto peer = NodePeer::start(fs::path(BRIVET_SOURCE_DIR) / "tests/detect/peers/roblox_peer.js",
                                {pki->server_cert.string(), pki->server_key.string(), "stall"});
    ASSERT_TRUE(peer);
    ScopedEnv ca("BRIVET_CA_BUNDLE", pki->ca_cert.string());
    ScopedEnv map("BRIVET_CONNECT_TO",
                  fmt::format("apis.roblox.com:443:127.0.0.1:{0};games.roblox.com:443:127.0.0.1:{0}", peer->port()));
    fs::create_directories(d.dir / "local/Roblox/logs");
    spit(d.dir / "local/Roblox/logs/0.1_Player_x.log", "[FLog::Output] Joining game place 606 at 10.0.0.2\n");

    const fs::path roblox = copy_program_as(d.dir / "roblox", "RobloxPlayerBeta.exe");
    auto window = open_test_window(roblox, {"Roblox"});
    auto detection = detect::make_detection(platform::make_linux_detection_services());
    ASSERT_TRUE(eventually([&] { return activate(window.id) && detection->foreground_title() == "Roblox"; }));
    auto clip = save_clip_now(*detection, d.dir / "clips");
    ASSERT_TRUE(clip) << clip.error().chained();
    EXPECT_EQ(clip->filename(), "Roblox.mp4");
}

}  // namespace
}  // namespace brivet
