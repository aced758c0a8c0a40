// The library's commands through the real command table and dispatcher, on
// a scratch clip folder with real clips made by ffmpeg.
#include "main/commands/library_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "config/config.hpp"
#include "library/clip_fixture.hpp"
#include "library/clip_meta_writer.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "platform/drag_out.hpp"
#include "platform/linux/xdg_file_revealer.hpp"
#include "shell/recorded_app.hpp"
#include "support/storage_drops.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Keeps every task posted to the event loop without running it and records each drag_files call,
// so a test decides when the drag task runs and can count the drags it produced.
class QueuedDragOut : public platform::DragOut {
public:
    // Answers success at once and only stores the task; until the test calls it, no drag happens,
    // which is what lets start_file_drag be seen answering before any drag.
    Result<void> post_to_event_loop(std::function<void()> task) override {
        tasks.push_back(std::move(task));
        return {};
    }
    // Each call adds one entry holding that call's whole path list.
    Result<void> drag_files(const std::vector<fs::path>& paths) override {
        dragged.push_back(paths);
        return {};
    }
    std::vector<std::function<void()>> tasks;
    std::vector<std::vector<fs::path>> dragged;
};

// Runs every command through the real table and dispatcher against a scratch clip folder, with
// HOME, XDG_CONFIG_HOME and LOCALAPPDATA pointed into the scratch folder and TZ set to UTC so time
// answers do not depend on the machine.
class LibraryCommands : public ::testing::Test {
protected:
    // Members are built in declaration order, so scratch exists before the ScopedEnv members use
    // its path, and drag and storage_drops are already built by the time the body runs and hands
    // drag to state.
    LibraryCommands()
        : home_("HOME", (scratch / "home").string()),
          config_home_("XDG_CONFIG_HOME", (scratch / "config").string()),
          data_home_("LOCALAPPDATA", (scratch / "data").string()),
          tz_("TZ", "UTC") {
        // The clip folder must exist before the live settings and the commands point at it.
        fs::create_directories(clips());
        state.settings_path = scratch / "brivet.toml";
        // Live settings start from an empty CloudConfig and name the scratch clip folder as the
        // one commands list and sweep.
        state.live = std::make_shared<SharedLiveSettings>(LiveSettings{CloudConfig{}, clips()});
        state.file_revealer = std::make_shared<platform::XdgFileRevealer>();
        state.drag_out = drag;
        register_all_commands(table);
        // The dispatcher is built last, once every command is registered in the table and state is
        // filled.
        dispatcher = std::make_unique<Dispatcher>(table, state, app);
    }

    fs::path clips() const { return scratch / "clips"; }
    fs::path trash() const { return clips() / ".dulo" / "trash"; }

    // Sends one invocation and blocks on the promise until the handler's callback delivers the
    // answer, so it works whether the handler answers on this thread or another; the EXPECT_TRUE
    // records a failure if the dispatcher does not accept the invocation.
    ipc::Answer call(const std::string& name, Json args = Json::object()) {
        std::promise<ipc::Answer> answered;
        auto answer = answered.get_future();
        ipc::Invocation inv{name, std::move(args), false, "main"};
        EXPECT_TRUE(dispatcher->invoke_handler(inv, [&](ipc::Answer a) { answered.set_value(std::move(a)); }));
        return answer.get();
    }
    // Parses a successful answer's text as JSON; on a rejection it records a failure naming the
    // command and its error and returns a null Json, so the caller's comparisons fail instead of
    // dereferencing an error.
    Json call_json(const std::string& name, Json args = Json::object()) {
        auto a = call(name, std::move(args));
        EXPECT_TRUE(a) << name << ": " << (a ? "" : a.error());
        return a ? Json::parse(*a) : Json();
    }

    // Each call starts again from default_config with only clip_dir set, so a change from an
    // earlier call is not carried over; the file written is the one settings-reading commands such
    // as run_retention load.
    void write_settings(const std::function<void(Config&)>& change) {
        Config c = default_config();
        c.clip_dir = clips();
        change(c);
        ASSERT_TRUE(write_config(c, state.settings_path));
    }

    ScratchDir scratch;
    ScopedEnv home_, config_home_, data_home_, tz_;
    AppState state;
    RecordedApp app;
    CommandTable table;
    std::unique_ptr<Dispatcher> dispatcher;
    // Shared between state.drag_out and the test so the test sees the tasks and drags the commands
    // produce.
    std::shared_ptr<QueuedDragOut> drag = std::make_shared<QueuedDragOut>();
    // Its count() rises with each successful delete or restore in these tests and stays put when a
    // restore fails.
    testing::StorageDrops storage_drops{state};
};

// A listing entry has eight keys: path, name, size_bytes, modified, thumbnail, meta, uploaded_url
// and user, and entries come newest first by modification time.
TEST_F(LibraryCommands, ListClipsAnswersEightKeysNewestFirst) {
    auto older = clips() / "older.mp4";
    auto newer = clips() / "newer.mp4";
    testing::make_clip_with_handlers(older, {"Desktop", "Mic"});
    // newer has one audio track with an empty handler name and no meta side file, so its meta
    // answers null.
    testing::make_clip_with_handlers(newer, {""});
    ASSERT_TRUE(write_clip_meta(older, std::string("Window"), std::string("Game")));
    // With mtimes 1,600,000,000 and 1,700,000,000 the order is fixed regardless of which file was
    // made first.
    testing::set_mtime(older, 1'600'000'000);
    testing::set_mtime(newer, 1'700'000'000);

    auto list = call_json("list_clips");
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    // The raw answer text is read again because the parsed Json may not keep key order.
    auto raw = *call("list_clips");
    // Keys in their order: the answer text is checked, not the parsed map.
    auto first_keys = raw.substr(0, raw.find("\"user\""));
    std::vector<std::size_t> at;
    for (const char* k :
         {"\"path\"", "\"name\"", "\"size_bytes\"", "\"modified\"", "\"thumbnail\"", "\"meta\"", "\"uploaded_url\""}) {
        at.push_back(first_keys.find(k));
        ASSERT_NE(at.back(), std::string::npos) << k;
    }
    // Each key was found, and their positions rising proves the text lists them in the expected
    // order.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

    EXPECT_EQ(list[0]["name"], "newer");
    EXPECT_EQ(list[0]["path"], newer.string());
    EXPECT_EQ(list[0]["modified"], 1'700'000'000u);
    EXPECT_TRUE(list[0]["thumbnail"].is_null());
    EXPECT_TRUE(list[0]["meta"].is_null());
    EXPECT_EQ(list[1]["name"], "older");
    EXPECT_EQ(list[1]["size_bytes"], fs::file_size(older));
    // The thumbnail is looked up in .dulo under the clip's stem with a .jpg extension.
    EXPECT_EQ(list[1]["thumbnail"], (clips() / ".dulo" / "older.jpg").string());
    EXPECT_EQ(list[1]["meta"]["tracks"], Json::parse(R"(["Desktop","Mic"])"));
    EXPECT_EQ(list[1]["meta"]["game"], "Game");
    EXPECT_EQ(list[1]["meta"]["foreground_title"], "Window");
    EXPECT_TRUE(list[1]["uploaded_url"].is_null());
    // user is answered even with no user side file, with favorite false.
    EXPECT_EQ(list[1]["user"]["favorite"], false);
}

// The byte 0xFE never occurs in UTF-8, so that name is left out of the listing rather than failing
// it; list_trash answers an empty array when there is no trash folder.
TEST_F(LibraryCommands, ListingsSkipNamesThatAreNotUtf8) {
    spit(clips() / "ok.mp4", "x");
    spit(clips() / "bad\xFE.mp4", "x");
    auto list = call_json("list_clips");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "ok");
    EXPECT_EQ(call_json("list_trash"), Json::array());
}

TEST_F(LibraryCommands, DeleteRestorePurgeRoundTrip) {
    auto clip = clips() / "a.mp4";
    testing::make_clip_with_handlers(clip, {"Mic"});
    ASSERT_TRUE(write_clip_meta_plain(clip));
    // A .url side file marks the clip as uploaded; delete removes it rather than trashing it, so
    // the restored clip answers uploaded_url null.
    spit(clips() / ".dulo" / "a.url", "https://bucket/a.mp4");

    // delete_clip answers the trash entry name, here the clip's stem, which is what restore_clip
    // and purge_trash take back.
    EXPECT_EQ(call_json("delete_clip", {{"path", clip.string()}}), "a");
    EXPECT_EQ(storage_drops.count(), 1);
    EXPECT_TRUE(fs::exists(trash() / "a.mp4"));
    EXPECT_TRUE(fs::exists(trash() / "a.jpg"));
    EXPECT_TRUE(fs::exists(trash() / "a.json"));
    EXPECT_FALSE(fs::exists(clips() / ".dulo" / "a.url"));
    EXPECT_EQ(call_json("list_clips"), Json::array());
    auto trashed = call_json("list_trash");
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0]["name"], "a");
    EXPECT_EQ(trashed[0]["thumbnail"], (trash() / "a.jpg").string());
    EXPECT_EQ(trashed[0]["meta"]["tracks"], Json::parse(R"(["Mic"])"));

    EXPECT_EQ(call_json("restore_clip", {{"name", "a"}}), clip.string());
    EXPECT_EQ(storage_drops.count(), 2);
    EXPECT_TRUE(fs::exists(clip));
    EXPECT_TRUE(fs::exists(clips() / ".dulo" / "a.jpg"));
    auto listed = call_json("list_clips");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0]["uploaded_url"].is_null());

    // The entry left the trash on the first restore, so a second restore of the same name is
    // refused.
    auto again = call("restore_clip", {{"name", "a"}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "a is no longer in the trash");
    EXPECT_EQ(storage_drops.count(), 2);  // only a success clears the figures

    EXPECT_EQ(call_json("delete_clip", {{"path", clip.string()}}), "a");
    spit(clip, "a new clip of the same name");
    // While "a" is still in the trash, a second clip named a is trashed as "a (2)" instead of
    // overwriting it.
    EXPECT_EQ(call_json("delete_clip", {{"path", clip.string()}}), "a (2)");
    // purge_trash answers how many entries it removed: 1 the first time, 0 once the entry is gone.
    EXPECT_EQ(call_json("purge_trash", {{"name", "a (2)"}}), 1);
    EXPECT_EQ(call_json("purge_trash", {{"name", "a (2)"}}), 0);
    spit(clips() / "b.mp4", "b");
    spit(clips() / "c.mp4", "c");
    call_json("delete_clip", {{"path", (clips() / "b.mp4").string()}});
    call_json("delete_clip", {{"path", (clips() / "c.mp4").string()}});
    // A null name purges everything, here "a", "b" and "c", and removes the trash folder itself.
    EXPECT_EQ(call_json("purge_trash", {{"name", nullptr}}), 3);
    EXPECT_FALSE(fs::exists(trash()));
    // With no name key and no trash folder the command answers 0 rather than an error.
    EXPECT_EQ(call_json("purge_trash", Json::object()), 0);
}

// Names from a page that climb out of the trash or contain a separator are refused by both
// restore_clip and purge_trash with the same message.
TEST_F(LibraryCommands, TrashNamesAndPathsFromPagesAreChecked) {
    spit(clips() / "keep.txt", "not a clip");
    spit(scratch / "outside.mp4", "outside");
    for (const char* bad : {"../outside", "..", "x/y"}) {
        auto r = call("restore_clip", {{"name", bad}});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), std::string(bad) + " is not a trash entry name");
        auto p = call("purge_trash", {{"name", bad}});
        ASSERT_FALSE(p) << bad;
        EXPECT_EQ(p.error(), std::string(bad) + " is not a trash entry name");
    }
    // The refused "../outside" did not touch the file it pointed at.
    EXPECT_TRUE(fs::exists(scratch / "outside.mp4"));

    // A file whose extension is not a clip's is refused and stays where it is.
    auto r = call("delete_clip", {{"path", (clips() / "keep.txt").string()}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (clips() / "keep.txt").string() + " is not a clip file");
    EXPECT_TRUE(fs::exists(clips() / "keep.txt"));

    // A clip that is not there is not moved: no trash name to undo with,
    // nothing touched, and the page hears why.
    fs::create_directories(clips() / ".dulo");
    // This thumbnail shows a failed delete leaves a missing clip's side files alone.
    spit(clips() / ".dulo" / "gone.jpg", "thumbnail of no clip");
    // An absolute path and a relative one both fail with the move's system error text, ENOENT's
    // message.
    for (const fs::path& absent : {clips() / "gone.mp4", fs::path("../../x.mp4")}) {
        auto r = call("delete_clip", {{"path", absent.string()}});
        ASSERT_FALSE(r) << absent;
        EXPECT_EQ(r.error(), "could not move " + absent.string() + " to the trash: No such file or directory");
    }
    EXPECT_TRUE(fs::exists(clips() / ".dulo" / "gone.jpg"));
    EXPECT_EQ(call_json("list_trash"), Json::array());

    // Side files are written only for clips.
    auto meta = call("save_user_meta", {{"path", (clips() / "keep.txt").string()}, {"meta", {{"favorite", true}}}});
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error(), (clips() / "keep.txt").string() + " is not a clip file");
    EXPECT_FALSE(fs::exists(clips() / ".dulo" / "keep.user.json"));

    // Argument type errors name the argument, the command, the bad value and the expected type.
    auto missing = call("delete_clip", {{"path", 5}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "invalid args `path` for command `delete_clip`: invalid type: integer `5`, expected a string");
}

// Saved user meta comes back under each listing entry's user key, and albums round-trip through a
// file in .dulo.
TEST_F(LibraryCommands, UserMetaAndAlbumsRoundTrip) {
    auto clip = clips() / "a.mp4";
    spit(clip, "a");
    Json meta = {{"favorite", true}, {"tags", {"x", "\xC3\xA9"}}, {"notes", "n"}, {"albums", {"al1"}}};
    EXPECT_EQ(call_json("save_user_meta", {{"path", clip.string()}, {"meta", meta}}), nullptr);
    auto user = call_json("list_clips")[0]["user"];
    // Fields not given are filled in, game and transcript as empty strings, and the é written as
    // UTF-8 bytes reads back unchanged.
    EXPECT_EQ(user, Json::parse(R"({"favorite":true,"tags":["x","é"],"notes":"n","game":"","transcript":"",
                                     "albums":["al1"]})"));

    auto bad = call("save_user_meta", {{"path", clip.string()}, {"meta", {{"favorite", "yes"}}}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "invalid args `meta` for command `save_user_meta`: invalid type: string \"yes\", expected a boolean");
    auto no_meta = call("save_user_meta", {{"path", clip.string()}});
    ASSERT_FALSE(no_meta);
    EXPECT_EQ(no_meta.error(),
              "invalid args `meta` for command `save_user_meta`: command save_user_meta missing required key meta");

    // Saving an empty object leaves no a.user.json, even though the earlier save had written user
    // meta for this clip.
    EXPECT_EQ(call_json("save_user_meta", {{"path", clip.string()}, {"meta", Json::object()}}), nullptr);
    EXPECT_FALSE(fs::exists(clips() / ".dulo" / "a.user.json"));

    // With no albums file, get_albums answers an empty array.
    EXPECT_EQ(call_json("get_albums"), Json::array());
    // An album may be an object or an [id, name] pair; a missing id becomes "" and a repeated id
    // is kept, so three albums are stored.
    EXPECT_EQ(
        call_json("save_albums", {{"albums", Json::parse(R"([{"name":"N"},["i2","M"],{"id":"i2","name":"D"}])")}}),
        nullptr);
    EXPECT_EQ(*call("get_albums"), R"([{"id":"","name":"N"},{"id":"i2","name":"M"},{"id":"i2","name":"D"}])");
    // A failed save leaves the previous three albums in place.
    auto bad_albums = call("save_albums", {{"albums", Json::parse(R"([{"id":"a","name":5}])")}});
    ASSERT_FALSE(bad_albums);
    EXPECT_EQ(bad_albums.error(),
              "invalid args `albums` for command `save_albums`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(call_json("get_albums").size(), 3u);
    EXPECT_EQ(call_json("save_albums", {{"albums", Json::array()}}), nullptr);
    // An empty list is written to albums.json as "[]".
    EXPECT_EQ(slurp(clips() / ".dulo" / "albums.json"), "[]");
}

TEST_F(LibraryCommands, RunRetentionMovesByAgeAndSizeAndAnswersTheCount) {
    auto now = static_cast<long long>(unix_now().value());
    // Each clip's mtime is age_days days plus 60 seconds before now, so "ancient" is 40 × 86,400 +
    // 60 = 3,456,060 seconds old; the extra minute keeps each clip clear of a day boundary while
    // the test runs.
    auto make = [&](const std::string& stem, long long age_days, std::size_t bytes) {
        spit(clips() / (stem + ".mp4"), std::string(bytes, 'x'));
        testing::set_mtime(clips() / (stem + ".mp4"), now - age_days * 86'400 - 60);
    };
    make("ancient", 40, 100);
    make("ancient_fav", 40, 100);
    fs::create_directories(clips() / ".dulo");
    spit(clips() / ".dulo" / "ancient_fav.user.json", R"({"favorite":true})");
    make("old", 5, 300);
    make("recent", 1, 300);
    make("today", 0, 300);

    // fps = 0 fails validation, and the command answers that error instead of sweeping.
    spit(state.settings_path, "fps = 0\n");
    auto broken = call("run_retention");
    ASSERT_FALSE(broken);  // a settings file that does not validate: nothing moves
    EXPECT_EQ(broken.error(), "fps must be 1-480");
    EXPECT_TRUE(fs::exists(clips() / "ancient.mp4"));
    write_settings([](Config& c) {
        c.retention_days = 30;
        c.storage_limit_gb = 800e-9;  // 800 bytes
    });
    // Age: "ancient" (the favourite stays). Size: 100 (fav) + 900 > 800, so "old" goes.
    EXPECT_EQ(call_json("run_retention"), 2);
    EXPECT_TRUE(fs::exists(trash() / "ancient.mp4"));
    EXPECT_TRUE(fs::exists(trash() / "old.mp4"));
    EXPECT_TRUE(fs::exists(clips() / "ancient_fav.mp4"));
    // A second sweep answers 0: nothing left is older than 30 days and the folder holds 700 bytes,
    // under 800.
    EXPECT_EQ(call_json("run_retention"), 0);

    // retention_days falls back to its default here, because write_settings starts from
    // default_config each time.
    write_settings([](Config& c) {
        c.storage_limit_gb = 1e-9;           // 1 byte: everything eligible would go...
        c.retention_requires_upload = true;  // ...but only uploaded clips may
    });
    // Only "recent" gets an upload marker, so it is the one clip the size pass may move; "today"
    // stays although the folder is still over 1 byte.
    spit(clips() / ".dulo" / "recent.url", "https://bucket/recent.mp4");
    EXPECT_EQ(call_json("run_retention"), 1);
    EXPECT_TRUE(fs::exists(trash() / "recent.mp4"));
    EXPECT_TRUE(fs::exists(clips() / "today.mp4"));
}

// retention_after_save sweeps with the limits in the request it is given instead of reading the
// settings file.
TEST_F(LibraryCommands, RetentionAfterSaveUsesTheRequest) {
    spit(clips() / "a.mp4", std::string(10, 'x'));
    spit(clips() / "b.mp4", std::string(10, 'x'));
    testing::set_mtime(clips() / "a.mp4", 100);
    // A 15-byte size limit against 20 bytes in the folder moves one clip, the oldest: a, with
    // mtime 100, while b's mtime is the time it was written.
    RetentionSweepRequest req{clips(), RetentionLimits{15, std::nullopt, false}};
    auto moved = retention_after_save(req);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], clips() / "a.mp4");
    // With both limits unset the sweep moves nothing.
    RetentionSweepRequest off{clips(), RetentionLimits{std::nullopt, std::nullopt, false}};
    EXPECT_TRUE(retention_after_save(off).empty());
}

// The source reads the live clip folder and loads limits from the settings file on each call, so a
// file written after the source was made is seen, and a value of the wrong type makes load_limits
// fail.
TEST_F(LibraryCommands, RetentionSourceReadsTheLiveFolderAndTheSettingsFile) {
    auto source = retention_source(state.settings_path, state.live);
    EXPECT_EQ(source.live_clip_dir(), clips());
    write_settings([](Config& c) { c.retention_days = 7; });
    auto limits = source.load_limits();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->age_limit_days, 7u);
    spit(state.settings_path, "fps = \"sixty\"");
    EXPECT_FALSE(source.load_limits());
}

// start_file_drag answers null at once and only queues the drag; running the queued task is what
// calls drag_files.
TEST_F(LibraryCommands, StartFileDragAnswersAtOnce) {
    spit(clips() / "a.mp4", "a");
    EXPECT_EQ(call_json("start_file_drag", {{"paths", {(clips() / "a.mp4").string()}}}), nullptr);
    ASSERT_EQ(drag->tasks.size(), 1u);
    drag->tasks[0]();
    ASSERT_EQ(drag->dragged.size(), 1u);
    // An empty path list and a path that no longer exists are both refused with their own
    // messages.
    EXPECT_EQ(call("start_file_drag", {{"paths", Json::array()}}).error(), "nothing to drag");
    EXPECT_EQ(call("start_file_drag", {{"paths", {(clips() / "zz.mp4").string()}}}).error(),
              (clips() / "zz.mp4").string() + " no longer exists");
}

// Programs on a private PATH that record their arguments, one per line.
class FileManagerCommands : public LibraryCommands {
protected:
    // PATH holds only the scratch bin folder, so only programs written by fake can be found, and
    // DBUS_SESSION_BUS_ADDRESS is given no value for the test.
    FileManagerCommands() : path_("PATH", (scratch / "bin").string()), bus_("DBUS_SESSION_BUS_ADDRESS", std::nullopt) {
        fs::create_directories(scratch / "bin");
    }
    // Writes a shell script that prints each argument on its own line into program.args and exits
    // with exit_code; owner_all makes it executable.
    void fake(const std::string& program, int exit_code) {
        auto p = scratch / "bin" / program;
        // The record is written under a temporary name and then renamed, so
        // a reader never sees it half written.
        const auto record = (scratch / (program + ".args")).string();
        spit(p, fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '{0}.tmp'\n"
                            "/bin/mv '{0}.tmp' '{0}'\nexit {1}\n",
                            record, exit_code));
        fs::permissions(p, fs::perms::owner_all);
    }
    // Polls every 10 ms for up to 60 seconds for the record, then reads whatever is there.
    std::string recorded(const std::string& program) {
        // xdg-open is not waited for: wait for its whole record to appear
        // (a busy machine may take its time starting the program).
        auto file = scratch / (program + ".args");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return slurp(file);
    }
    ScopedEnv path_, bus_;
};

// gdbus succeeds, so the reveal stops there; the clip's file URI percent-encodes the apostrophe,
// comma and spaces.
TEST_F(FileManagerCommands, RevealAsksTheFileManagerOverDBus) {
    fake("gdbus", 0);
    fake("xdg-open", 0);
    auto clip = clips() / "it's, a clip.mp4";
    EXPECT_EQ(call_json("reveal_clip", {{"path", clip.string()}}), nullptr);
    EXPECT_EQ(recorded("gdbus"),
              fmt::format("call\n--session\n--timeout\n5\n--dest\norg.freedesktop.FileManager1\n"
                          "--object-path\n/org/freedesktop/FileManager1\n--method\n"
                          "org.freedesktop.FileManager1.ShowItems\n['file://{}/it%27s%2C%20a%20clip.mp4']\n''\n",
                          clips().string()));
    // xdg-open was not run, because the D-Bus call succeeded.
    EXPECT_FALSE(fs::exists(scratch / "xdg-open.args"));
}

// With no gdbus on PATH and dbus-send exiting 1, the reveal falls through to opening the clip's
// folder with xdg-open.
TEST_F(FileManagerCommands, RevealFallsBackToDbusSendThenToTheFolder) {
    fake("dbus-send", 1);
    fake("xdg-open", 0);
    auto clip = clips() / "a.mp4";
    EXPECT_EQ(call_json("reveal_clip", {{"path", clip.string()}}), nullptr);
    EXPECT_EQ(recorded("dbus-send"),
              fmt::format("--session\n--print-reply\n--reply-timeout=5000\n--dest=org.freedesktop.FileManager1\n"
                          "/org/freedesktop/FileManager1\norg.freedesktop.FileManager1.ShowItems\n"
                          "array:string:file://{}/a.mp4\nstring:\n",
                          clips().string()));
    EXPECT_EQ(recorded("xdg-open"), clips().string() + "\n");
}

// With no xdg-open on PATH the command answers the text for ENOENT; once the script exists, it is
// run on the clip folder.
TEST_F(FileManagerCommands, OpenClipDirAndMissingPrograms) {
    auto none = call("open_clip_dir");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), std::string(strerror(ENOENT)));
    fake("xdg-open", 0);
    EXPECT_EQ(call_json("open_clip_dir"), nullptr);
    EXPECT_EQ(recorded("xdg-open"), clips().string() + "\n");
}

}  // namespace
}  // namespace brivet
