// The settings commands through the built brivet-invoke tool, as a page
// reaches them: a fresh data folder, a broken file, an invalid save, a secret.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/process.hpp"
#include "config/json_form.hpp"
#include "config/toml_reader.hpp"
#include "config/toml_writer.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Runs the built brivet-invoke tool as a separate process, so each test sees the exit code, stdout
// and stderr as a page would.
class SettingsThroughInvoke : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path settings = dir / "local/com.tamso.brivet/brivet.toml";

    ProcessOutput invoke(const std::string& name, const std::string& args = "{}") {
        // The environment points every data folder at the scratch directory, so the tool never
        // touches the host's settings, and the settings file is expected under the LOCALAPPDATA
        // folder.
        Command cmd{std::string(BRIVET_BINARY_DIR) + "/brivet-invoke", {name, args}, {}, {}};
        cmd.env_set = {{"LOCALAPPDATA", (dir / "local").string()},
                       {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_DATA_HOME", (dir / "data").string()},
                       {"HOME", (dir / "home").string()}};
        auto out = run_process(cmd);
        EXPECT_TRUE(out) << out.error().chained();
        // If the tool could not be started, the test fails and an empty output is returned.
        return out ? *out : ProcessOutput{};
    }
};

TEST_F(SettingsThroughInvoke, FirstGetConfigAnswersAndWritesTheDefaults) {
    // Only the data root exists. get_config must create the settings folder and file, print the
    // defaults as one JSON line with 24 keys starting with buffer_secs, and write the default
    // TOML.
    fs::create_directories(dir / "local");
    auto out = invoke("get_config");
    ASSERT_EQ(out.status.code, 0) << out.err;
    EXPECT_EQ(out.out, to_json_text(*config_to_json(default_config())) + "\n");
    auto answer = Json::parse(out.out);
    ASSERT_EQ(answer.size(), 24u);
    EXPECT_EQ(OrderedJson::parse(out.out).begin().key(), "buffer_secs");
    EXPECT_EQ(slurp(settings), *config_to_toml(default_config()));
    EXPECT_TRUE(slurp(settings).starts_with("buffer_secs = 120\nfps = 60\nqp = 18\n"));
}

TEST_F(SettingsThroughInvoke, BrokenFileIsReportedWithItsLocation) {
    fs::create_directories(settings.parent_path());
    // The reader rejects the second line. The tool exits 1, stderr carries the path and the
    // reader's own message, and the file is left as it was.
    spit(settings, "fps = 60\nframe_rate = 30\n");
    auto out = invoke("get_config");
    EXPECT_EQ(out.status.code, 1);
    std::string display = read_config_toml("fps = 60\nframe_rate = 30\n").error().display();
    EXPECT_NE(out.err.find(settings.string() + " is not valid TOML: " + display), std::string::npos) << out.err;
    EXPECT_EQ(slurp(settings), "fps = 60\nframe_rate = 30\n");
}

TEST_F(SettingsThroughInvoke, InvalidSaveIsRefusedAndTheFileStays) {
    // The first get_config writes the file, giving a baseline that the refused saves must leave
    // unchanged.
    ASSERT_EQ(invoke("get_config").status.code, 0);
    std::string before = slurp(settings);
    Config c = default_config();
    c.fps = 0;
    auto out = invoke("save_config", to_json_text(OrderedJson{{"config", *config_to_json(c)}}));
    EXPECT_EQ(out.status.code, 1);
    EXPECT_EQ(out.err, "fps must be 1-480\n");
    EXPECT_EQ(slurp(settings), before);

    // `{}` lacks the required `config` key and is refused with the argument error.
    auto missing = invoke("save_config", "{}");
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_EQ(missing.err,
              "invalid args `config` for command `save_config`: command save_config missing required key config\n");
    EXPECT_EQ(slurp(settings), before);
}

TEST_F(SettingsThroughInvoke, SecretIsStoredProtectedAndAnsweredMasked) {
    Config c = default_config();
    // The saved file must hold only the protected form of the secret, and the key file must be
    // private to its owner (0600). get_config answers eight bullets in place of the secret, and
    // neither stream reveals it.
    c.cloud.secret_access_key = "wJalrXUtnFEMI";
    auto saved = invoke("save_config", to_json_text(OrderedJson{{"config", *config_to_json(c)}}));
    ASSERT_EQ(saved.status.code, 0) << saved.err;
    EXPECT_EQ(saved.out, "{\"needs_restart\":[],\"warnings\":[]}\n");
    std::string text = slurp(settings);
    EXPECT_NE(text.find("secret_access_key = \"dpapi:"), std::string::npos);
    EXPECT_EQ(text.find("wJalrXUtnFEMI"), std::string::npos);
    struct stat st {};
    fs::path key = dir / "config/com.tamso.brivet/secret.key";
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto got = invoke("get_config");
    ASSERT_EQ(got.status.code, 0) << got.err;
    EXPECT_EQ(Json::parse(got.out)["cloud"]["secret_access_key"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(got.out.find("wJalrXUtnFEMI"), std::string::npos);
    EXPECT_EQ(got.err.find("wJalrXUtnFEMI"), std::string::npos);
}

// The headless tool runs no GTK loop, so no chooser can be shown: the page
// gets the failure, not a null that would read as a cancelled chooser.
TEST_F(SettingsThroughInvoke, PickFolderWithoutTheDesktopLoopFails) {
    auto out = invoke("pick_folder", R"({"current":"/tmp"})");
    EXPECT_EQ(out.status.code, 1);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "could not open the folder picker: no GTK event loop is running\n");
}

}  // namespace
}  // namespace brivet
