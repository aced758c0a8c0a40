// The library's commands through the built brivet-invoke tool, as a page
// would reach them: settings from a scratch data folder, real clips.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/process.hpp"
#include "config/config.hpp"
#include "library/clip_fixture.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// The settings file, naming the scratch clip folder and a 30-day retention limit, is written
// before any run, so each separate brivet-invoke process finds it through the redirected
// environment variables.
class LibraryInvoke : public ::testing::Test {
protected:
    LibraryInvoke()
        : home_("HOME", (scratch / "home").string()),
          config_home_("XDG_CONFIG_HOME", (scratch / "config").string()),
          data_("LOCALAPPDATA", (scratch / "data").string()),
          tz_("TZ", "UTC") {
        fs::create_directories(clips);
        Config c = default_config();
        c.clip_dir = clips;
        c.retention_days = 30;
        EXPECT_TRUE(write_config(c, prepare_settings_file()));
    }

    struct Outcome {
        bool ok;
        std::string text;
    };
    // Runs brivet-invoke with the command name and a JSON argument text, answering standard output
    // on success and standard error on failure, with trailing newlines trimmed.
    Outcome invoke(const std::string& name, const std::string& args = "{}") {
        Command cmd{std::string(BRIVET_BINARY_DIR) + "/brivet-invoke", {name, args}, {}, {}};
        auto out = run_process(cmd);
        // Failing to start the tool at all is a test failure, and the outcome is then not ok with
        // empty text.
        EXPECT_TRUE(out) << out.error().chained();
        if (!out) return {false, ""};
        bool ok = out->status.success();
        std::string text = ok ? out->out : out->err;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // Log lines go to standard error too: the rejection is the last line.
        if (!ok && text.rfind('\n') != std::string::npos) text = text.substr(text.rfind('\n') + 1);
        return {ok, text};
    }

    ScratchDir scratch;
    ScopedEnv home_, config_home_, data_, tz_;
    fs::path clips = scratch / "clips";
};

TEST_F(LibraryInvoke, ListDeleteRestoreAndRetention) {
    testing::make_clip_with_handlers(clips / "old.mp4", {"Mic"});
    testing::make_clip_with_handlers(clips / "new.mp4", {"Mic"});
    testing::set_mtime(clips / "old.mp4", 1'000'000'000);  // 2001: past the 30-day limit

    auto listed = invoke("list_clips");
    ASSERT_TRUE(listed.ok) << listed.text;
    auto list = Json::parse(listed.text);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "new");
    EXPECT_EQ(list[1]["name"], "old");
    EXPECT_EQ(list[1]["modified"], 1'000'000'000u);

    // A successful answer is the JSON text of the result, so the trash name comes back quoted.
    auto deleted = invoke("delete_clip", Json{{"path", (clips / "new.mp4").string()}}.dump());
    ASSERT_TRUE(deleted.ok) << deleted.text;
    EXPECT_EQ(deleted.text, "\"new\"");
    EXPECT_EQ(Json::parse(invoke("list_trash").text)[0]["name"], "new");
    auto restored = invoke("restore_clip", R"({"name":"new"})");
    ASSERT_TRUE(restored.ok) << restored.text;
    EXPECT_EQ(Json::parse(restored.text), (clips / "new.mp4").string());

    // The refused name never reaches the trash, and only the rejection line is compared.
    auto refused = invoke("purge_trash", R"({"name":"../new"})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "../new is not a trash entry name");

    auto swept = invoke("run_retention");
    ASSERT_TRUE(swept.ok) << swept.text;
    // Only old is past 30 days: new was restored with its recent mtime, so the sweep moves one
    // clip.
    EXPECT_EQ(swept.text, "1");
    EXPECT_TRUE(fs::exists(clips / ".dulo" / "trash" / "old.mp4"));
    // The trash then holds only old, so purging with a null name removes one entry.
    EXPECT_EQ(invoke("purge_trash", R"({"name":null})").text, "1");
}

}  // namespace
}  // namespace brivet
