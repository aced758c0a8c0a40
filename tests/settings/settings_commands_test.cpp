/*
 * Runs the settings commands get_config, save_config, get_status and pick_folder through the
 * in-process Dispatcher, with scratch data folders. The fixture registers every command, prepares
 * the settings file, sets the live clip folder, and hands the state a hotkey channel whose
 * receiver the tests read. call() blocks on a promise until the handler answers. save() always
 * starts from default_config, so each save sends a full record and any change it leaves out goes
 * back to its default. The tests then check the answer JSON, the file on disk and the live state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "config/json_form.hpp"
#include "config/toml_reader.hpp"
#include "config/toml_writer.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "main/service_wiring.hpp"
#include "platform/folder_picker.hpp"
#include "shell/recorded_app.hpp"
#include "support/storage_drops.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

class SettingsCommands : public ::testing::Test {
protected:
    ScratchDir dir;
    // These are declared before `state`, so the environment is in place before AppState and SetUp
    // use it.
    ScopedEnv local{"LOCALAPPDATA", (dir / "local").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv home{"HOME", (dir / "home").string()};
    AppState state;
    RecordedApp app;
    CommandTable table;
    std::unique_ptr<Dispatcher> dispatcher;
    Receiver<std::string> hotkey_changes;

    void SetUp() override {
        register_all_commands(table);
        // prepare_settings_file runs after the ScopedEnvs, so the path falls under the scratch
        // LOCALAPPDATA, as the first test checks.
        state.settings_path = prepare_settings_file();
        state.live->update([&](LiveSettings& live) { live.clip_dir = default_clip_dir(); });
        auto [tx, rx] = make_channel<std::string>();
        state.hotkey_changes = std::move(tx);
        hotkey_changes = std::move(rx);
        // The dispatcher is built last, once the table is filled and the state is ready.
        dispatcher = std::make_unique<Dispatcher>(table, state, app);
    }

    ipc::Answer call(const std::string& name, const std::string& args = "{}") {
        std::promise<ipc::Answer> answer;
        auto done = answer.get_future();
        // done.get() blocks until this callback sets the promise.
        bool found = dispatcher->invoke_handler(ipc::Invocation{name, Json::parse(args), false, "main"},
                                                [&](ipc::Answer a) { answer.set_value(std::move(a)); });
        EXPECT_TRUE(found) << name;
        return done.get();
    }

    // save_config with the default record changed by `change`.
    ipc::Answer save(const std::function<void(Config&)>& change) {
        Config c = default_config();
        change(c);
        return call("save_config", to_json_text(OrderedJson{{"config", *config_to_json(c)}}));
    }
};

TEST_F(SettingsCommands, GetConfigAnswersTheDefaultsAndWritesTheFile) {
    auto answer = call("get_config");
    ASSERT_TRUE(answer) << answer.error();
    // The answer is the default record as JSON with 24 keys, and the file holds the default TOML.
    EXPECT_EQ(*answer, to_json_text(*config_to_json(default_config())));
    EXPECT_EQ(Json::parse(*answer).size(), 24u);
    EXPECT_EQ(state.settings_path, dir / "local/com.tamso.brivet/brivet.toml");
    EXPECT_EQ(slurp(state.settings_path), *config_to_toml(default_config()));
}

TEST_F(SettingsCommands, GetConfigShowsWhereTheFileIsWrong) {
    spit(state.settings_path, "fps = 60\nframe_rate = 30\n");
    auto answer = call("get_config");
    ASSERT_FALSE(answer);
    auto expected = read_config_toml("fps = 60\nframe_rate = 30\n").error().display();
    EXPECT_EQ(answer.error(), state.settings_path.string() + " is not valid TOML: " + expected);
    EXPECT_TRUE(
        expected.starts_with("TOML parse error at line 2, column 1\n  |\n2 | frame_rate = 30\n  | ^^^^^^^^^^\n"));
}

TEST_F(SettingsCommands, SaveRefusesAnInvalidRecordAndWritesNothing) {
    ASSERT_TRUE(call("get_config"));
    std::string before = slurp(state.settings_path);
    auto answer = save([](Config& c) { c.fps = 0; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "fps must be 1-480");
    EXPECT_EQ(slurp(state.settings_path), before);
    // An unknown key name inside the hotkey is refused too, and after each refusal the file is
    // byte-for-byte unchanged.
    auto hotkey = save([](Config& c) { c.hotkey = "Ctrl+Esc"; });
    EXPECT_EQ(hotkey.error(), "hotkey \"Ctrl+Esc\" is not understood: unknown key \"esc\"");
    EXPECT_EQ(slurp(state.settings_path), before);
}

TEST_F(SettingsCommands, ArgumentErrors) {
    EXPECT_EQ(call("save_config").error(),
              "invalid args `config` for command `save_config`: command save_config missing required key config");
    EXPECT_EQ(call("save_config", R"({"config":{"fps":60.0}})").error(),
              "invalid args `config` for command `save_config`: invalid type: floating point `60.0`, expected u32");
    EXPECT_EQ(call("pick_folder").error(),
              "invalid args `current` for command `pick_folder`: command pick_folder missing required key current");
    EXPECT_EQ(call("pick_folder", R"({"current":null})").error(),
              "invalid args `current` for command `pick_folder`: invalid type: null, expected a string");
    // None of these calls reaches a write: the settings file still does not exist afterwards.
    EXPECT_FALSE(fs::exists(state.settings_path));
}

TEST_F(SettingsCommands, SecretIsStoredProtectedAndShownMasked) {
    auto saved = save([](Config& c) { c.cloud.secret_access_key = "very-secret"; });
    ASSERT_TRUE(saved) << saved.error();
    std::string text = slurp(state.settings_path);
    EXPECT_EQ(text.find("very-secret"), std::string::npos);
    EXPECT_NE(text.find("secret_access_key = \"dpapi:"), std::string::npos);
    fs::path key = dir / "config/com.tamso.brivet/secret.key";
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // The key file sits under XDG_CONFIG_HOME and is readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto got = call("get_config");
    ASSERT_TRUE(got);
    EXPECT_EQ(Json::parse(*got)["cloud"]["secret_access_key"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(got->find("very-secret"), std::string::npos);

    // Sending the mask back keeps the stored secret.
    Json page = Json::parse(*got);
    // The page sends the mask back. The handler keeps the stored secret, saves the other change,
    // and updates the live cloud settings with the real secret.
    page["cloud"]["bucket"] = "clips";
    ASSERT_TRUE(call("save_config", to_json_text(Json{{"config", page}})));
    auto stored = load_config(state.settings_path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cloud.secret_access_key, "very-secret");
    EXPECT_EQ(stored->cloud.bucket, "clips");
    EXPECT_EQ(state.live->cloud().secret_access_key, "very-secret");
}

TEST_F(SettingsCommands, RestartListAndHotkeyChange) {
    EXPECT_EQ(*save([](Config& c) {
        c.fps = 30;
        c.qp = 20;
    }),
              R"({"needs_restart":["frame rate","quality"],"warnings":[]})");
    // Compared with the file: the second save does not repeat it.
    EXPECT_EQ(*save([](Config& c) {
        c.fps = 30;
        c.qp = 20;
        c.width = 1920;
    }),
              R"({"needs_restart":["resolution"],"warnings":[]})");
    EXPECT_EQ(*save([](Config& c) {
        c.fps = 30;
        c.qp = 20;
        c.width = 1920;
        // Changing only an audio app's path lists nothing, while reordering the apps in the next
        // save lists audio sources.
        c.audio_apps[0].path = "/x";
    }),
              R"({"needs_restart":[],"warnings":[]})");
    EXPECT_EQ(*save([](Config& c) {
        c.fps = 30;
        c.qp = 20;
        c.width = 1920;
        std::swap(c.audio_apps[0], c.audio_apps[1]);
    }),
              R"({"needs_restart":["audio sources"],"warnings":[]})");
    EXPECT_EQ(hotkey_changes.try_recv(), std::nullopt);
    // Here the apps are back in default order, which differs from the swapped order on file, so
    // audio sources is listed again; the new hotkey is sent on the channel exactly once.
    EXPECT_EQ(*save([](Config& c) {
        c.fps = 30;
        c.qp = 20;
        c.width = 1920;
        c.hotkey = "Ctrl+F10";
    }),
              R"({"needs_restart":["audio sources"],"warnings":[]})");
    EXPECT_EQ(hotkey_changes.try_recv(), std::optional<std::string>("Ctrl+F10"));
    EXPECT_EQ(hotkey_changes.try_recv(), std::nullopt);
}

TEST_F(SettingsCommands, WithARecorderRunningTheRestartListFollowsWhatRuns) {
    // With started_with set, the list compares with what runs, not with the file, so a change
    // stays listed in later saves until it is put back.
    state.started_with = default_config();
    const char* clip_folder = "clip folder (new captures go to the old folder until restart)";
    fs::path clips = dir / "clips/elsewhere";
    struct Step {
        std::function<void(Config&)> change;
        std::vector<std::string> needs_restart;
    };
    const Step steps[] = {
        {[](Config& c) { c.fps = 30; }, {"frame rate"}},
        // a later save of something else: the frame rate still waits
        {[](Config& c) {
             c.fps = 30;
             c.clip_sound = "wood";
         },
         {"frame rate"}},
        {[&](Config& c) {
             c.fps = 30;
             c.buffer_secs = 60;
             c.clip_dir = clips;
         },
         {"buffer length", "frame rate", clip_folder}},
        {[&](Config& c) {
             c.fps = 30;
             c.buffer_secs = 60;
             c.clip_dir = clips;
             // The hotkey change adds nothing to the list, and the other three changes are still
             // listed.
             c.hotkey = "F10";
         },
         {"buffer length", "frame rate", clip_folder}},
        // put back as it runs: nothing waits
        {[](Config& c) { c.hotkey = "F10"; }, {}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        auto answer = save(steps[i].change);
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(*answer, to_json_text(OrderedJson{{"needs_restart", steps[i].needs_restart},
                                                    {"warnings", OrderedJson::array()}}))
            << "save " << i;
    }
    // The last save put clip_dir back to its default, and the live clip folder followed it.
    EXPECT_EQ(read_clip_dir(state), default_clip_dir());
}

TEST_F(SettingsCommands, ClipFolderChangesAtOnceOrWarns) {
    fs::path clips = dir / "clips/new";
    // Without a recorder, the new folder is created and used at once, though the answer still
    // carries the clip folder note.
    auto moved = save([&](Config& c) { c.clip_dir = clips; });
    EXPECT_EQ(
        *moved,
        R"json({"needs_restart":["clip folder (new captures go to the old folder until restart)"],"warnings":[]})json");
    EXPECT_TRUE(fs::is_directory(clips));
    EXPECT_EQ(read_clip_dir(state), clips);

    spit(dir / "blocker", "a file");
    fs::path impossible = dir / "blocker/clips";
    // A path under a regular file cannot be created. The save still succeeds with a warning, the
    // live folder stays at the previous one, and the file stores the new path anyway.
    auto warned = save([&](Config& c) { c.clip_dir = impossible; });
    ASSERT_TRUE(warned);
    EXPECT_EQ(*warned, to_json_text(OrderedJson{
                           {"needs_restart", OrderedJson::array()},
                           {"warnings", {"could not create " + impossible.string() + ": Not a directory"}}}));
    EXPECT_EQ(read_clip_dir(state), clips);
    EXPECT_EQ(load_config(state.settings_path)->clip_dir, impossible);
}

TEST_F(SettingsCommands, HooksOfOtherAreasRunWithTheNewSettings) {
    std::vector<bool> login_calls;
    std::vector<RetentionSweepRequest> sweeps;
    testing::StorageDrops storage_drops(state);
    std::size_t moved = 1;
    // The login hook gets the new launch_at_login value on every save (false, then true), and its
    // error becomes a warning prefixed with "start at login: ".
    state.on_launch_at_login = [&](bool on) -> Result<void> {
        login_calls.push_back(on);
        if (on) return fail(Error("permission denied").context("could not write the autostart entry"));
        return {};
    };
    // The sweep hook returns the clips it removed, and the answer counts them: 1 gives "1 old
    // clip" and 3 gives "3 old clips".
    state.on_retention_after_save = [&](const RetentionSweepRequest& r) {
        sweeps.push_back(r);
        return std::vector<fs::path>(moved, "clip.mp4");
    };
    EXPECT_EQ(*save([](Config& c) {
        c.storage_limit_gb = 0.5;
        c.retention_days = 7;
    }),
              R"({"needs_restart":[],"warnings":["cleanup removed 1 old clip"]})");
    // storage_drops.count() rises by one with each save.
    EXPECT_EQ(storage_drops.count(), 1);
    moved = 3;
    EXPECT_EQ(
        *save([](Config& c) {
            c.launch_at_login = true;
            c.storage_limit_gb = -2;
        }),
        R"({"needs_restart":[],"warnings":["start at login: could not write the autostart entry: permission denied","cleanup removed 3 old clips"]})");
    EXPECT_EQ(login_calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(storage_drops.count(), 2);
    ASSERT_EQ(sweeps.size(), 2u);
    // 0.5 GB becomes 500,000,000 bytes (decimal units), and the negative limit in the second save
    // becomes no size limit.
    EXPECT_EQ(sweeps[0].limits.size_limit_bytes, std::optional<std::uint64_t>(500000000u));
    EXPECT_EQ(sweeps[0].limits.age_limit_days, std::optional<std::uint32_t>(7));
    EXPECT_EQ(sweeps[0].clip_dir, read_clip_dir(state));
    EXPECT_EQ(sweeps[1].limits.size_limit_bytes, std::nullopt);
}

TEST_F(SettingsCommands, StatusShowsWhetherTheSavedCloudSettingsCanUpload) {
    // get_status answers cloud_enabled, which each save below must update.
    connect_recording_services(state);
    auto cloud_enabled = [&] {
        auto status = call("get_status");
        EXPECT_TRUE(status) << status.error();
        return Json::parse(*status).at("cloud_enabled").get<bool>();
    };
    auto configured = [](Config& c) {
        c.cloud.enabled = true;
        c.cloud.account_id = "acct";
        c.cloud.bucket = "clips";
        c.cloud.access_key_id = "AKID";
        c.cloud.secret_access_key = "secret";
    };
    EXPECT_FALSE(cloud_enabled());
    ASSERT_TRUE(save(configured));
    EXPECT_TRUE(cloud_enabled());
    // Each missing piece turns it off again, and so does the switch.
    const std::vector<std::function<void(Config&)>> breakers = {
        [](Config& c) { c.cloud.enabled = false; },    [](Config& c) { c.cloud.bucket = "  "; },
        [](Config& c) { c.cloud.access_key_id = ""; }, [](Config& c) { c.cloud.secret_access_key = " "; },
        [](Config& c) { c.cloud.account_id = ""; },
    };
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        // SCOPED_TRACE labels any failure with the breaker's index.
        SCOPED_TRACE(i);
        ASSERT_TRUE(save([&](Config& c) {
            configured(c);
            breakers[i](c);
        }));
        EXPECT_FALSE(cloud_enabled());
    }
    ASSERT_TRUE(save([&](Config& c) {
        configured(c);
        c.cloud.account_id = "";
        // An empty account id is accepted once an endpoint is given.
        c.cloud.endpoint = "https://s3.example.test";
    }));
    EXPECT_TRUE(cloud_enabled());
}

// A folder chooser that answers as scripted and remembers what it was asked.
class ScriptedFolderPicker : public platform::FolderPicker {
public:
    // Answers every call with the same scripted result and records each (title, start folder) pair
    // in `asked`.
    explicit ScriptedFolderPicker(Result<std::optional<std::string>> answer) : answer_(std::move(answer)) {}
    Result<std::optional<std::string>> pick_folder(const std::string& title, const std::string& start) override {
        asked.emplace_back(title, start);
        return answer_;
    }
    std::vector<std::pair<std::string, std::string>> asked;

private:
    Result<std::optional<std::string>> answer_;
};

TEST_F(SettingsCommands, PickFolderAsksTheChooserToStartInTheCurrentFolder) {
    struct Case {
        const char* name;
        Result<std::optional<std::string>> chosen;
        std::string answer;
    };
    // An invalid UTF-8 byte comes back as U+FFFD (EF BF BD) and a cancel as JSON null. Any other
    // name comes back as a JSON string, with its trailing space and apostrophe intact.
    const Case cases[] = {
        {"a chosen folder", std::optional<std::string>("/chosen/it's folder"), R"("/chosen/it's folder")"},
        // The path is the folder's own name: white space at its end is kept.
        {"a name ending in a space", std::optional<std::string>("/chosen/dir "), R"("/chosen/dir ")"},
        {"a name that is not UTF-8", std::optional<std::string>("/chosen/\xff"), "\"/chosen/\xEF\xBF\xBD\""},
        {"a cancelled chooser", std::optional<std::string>(), "null"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh picker, so `asked` holds exactly this call: the fixed title and
        // the `current` argument unchanged.
        auto picker = std::make_shared<ScriptedFolderPicker>(c.chosen);
        state.folder_picker = picker;
        auto picked = call("pick_folder", R"({"current":"/start/it's here"})");
        ASSERT_TRUE(picked) << c.name << ": " << picked.error();
        EXPECT_EQ(*picked, c.answer) << c.name;
        ASSERT_EQ(picker->asked.size(), 1u) << c.name;
        EXPECT_EQ(picker->asked[0].first, "Where should Dulo keep clips?");
        EXPECT_EQ(picker->asked[0].second, "/start/it's here");
    }
}

TEST_F(SettingsCommands, PickFolderWithoutAChooserFailsInsteadOfAnsweringNull) {
    // A chooser error is passed on with the prefix "could not open the folder picker: ", and with
    // no picker at all the cause given is that no desktop is running.
    state.folder_picker = std::make_shared<ScriptedFolderPicker>(fail(Error("no display is open").context("GTK")));
    auto failed = call("pick_folder", R"({"current":"/x"})");
    ASSERT_FALSE(failed) << *failed;
    EXPECT_EQ(failed.error(), "could not open the folder picker: GTK: no display is open");

    state.folder_picker = nullptr;
    auto none = call("pick_folder", R"({"current":"/x"})");
    ASSERT_FALSE(none) << *none;
    EXPECT_EQ(none.error(), "could not open the folder picker: no desktop is running");
}

}  // namespace
}  // namespace brivet
