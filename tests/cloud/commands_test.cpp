// The cloud and share commands through the real dispatcher, with the live
// settings pointing at the checking store and the settings file in a
// scratch data folder.
#include <gtest/gtest.h>

#include <future>

#include "cloud/peers.hpp"
#include "config/config.hpp"
#include "library/upload_marker_reader.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "share/share_link.hpp"
#include "shell/recorded_app.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;
using testing::spit;

class CloudCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // All four home and data variables point at one scratch folder, so no settings or data
        // lookup reaches the real user's folders.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LOCALAPPDATA"}) {
            env.emplace_back(std::make_unique<testing::ScopedEnv>(name, (peers.dir() / "home").string()));
        }
        auto s = peers.start_store();
        ASSERT_TRUE(s);
        // The store handle is kept for its port and its request log, which the tests read.
        store.emplace(*s);
        clips = peers.dir() / "clips";
        fs::create_directories(clips);
        state.settings_path = peers.dir() / "data" / "brivet.toml";
        fs::create_directories(state.settings_path.parent_path());
        // The live settings take the cloud settings from the checking store and clips from the
        // scratch clips folder.
        state.live = std::make_shared<SharedLiveSettings>(LiveSettings{peers.store_config(*store), clips});
        // Only the cloud and share commands are registered, so only those names can be dispatched.
        register_cloud_commands(table);
        register_share_commands(table);
        dispatcher = std::make_unique<Dispatcher>(table, state, app);
    }

    ipc::Answer call(const std::string& name, Json args = Json::object()) {
        std::promise<ipc::Answer> answered;
        ipc::Invocation inv{name, std::move(args), false, "main"};
        // The answer comes through the callback. The promise lets call() wait until it is set.
        EXPECT_TRUE(dispatcher->invoke_handler(inv, [&](ipc::Answer a) { answered.set_value(std::move(a)); }));
        return answered.get_future().get();
    }
    // A successful answer is a JSON string and is decoded to its text. An error gives "".
    static std::string text_of(const ipc::Answer& a) { return a ? Json::parse(*a).get<std::string>() : ""; }

    testing::CloudPeers peers;
    std::vector<std::unique_ptr<testing::ScopedEnv>> env;
    std::optional<testing::PeerControl> store;
    fs::path clips;
    AppState state;
    RecordedApp app;
    CommandTable table;
    std::unique_ptr<Dispatcher> dispatcher;
};

TEST_F(CloudCommands, UploadListPlayDownloadDelete) {
    const fs::path clip = clips / "Ace clutch.mp4";
    spit(clip, "clip bytes");
    // Before an upload, the clip has no upload marker to give a play URL.
    EXPECT_EQ(call("cloud_play_url_for_clip", {{"path", clip.string()}}).error(), "this clip has not been uploaded");
    EXPECT_EQ(call("cloud_list").value_or(""), "[]");

    auto uploaded = call("upload_clip", {{"path", clip.string()}});
    ASSERT_TRUE(uploaded) << uploaded.error();
    const std::string url = text_of(uploaded);
    // The upload writes a marker beside the clip that holds the returned URL.
    EXPECT_EQ(read_upload_marker(clip), url);

    auto listed = call("cloud_list");
    ASSERT_TRUE(listed) << listed.error();
    auto objects = Json::parse(*listed);
    ASSERT_EQ(objects.size(), 1u);
    const std::string key = objects[0]["key"];
    // The listed name turns the space into a hyphen and drops the extension. size_bytes 10 is the
    // length of "clip bytes".
    EXPECT_EQ(*listed, fmt::format(R"([{{"key":"{}","name":"Ace-clutch","size_bytes":10,"modified":{},"url":"{}"}}])",
                                   key, objects[0]["modified"].get<std::uint64_t>(), url));

    // Both ways of asking for a play URL, by object key or by local clip path, must give a URL
    // that serves the uploaded bytes.
    for (auto [name, args] : {std::pair{"cloud_play_url", Json{{"key", key}}},
                              std::pair{"cloud_play_url_for_clip", Json{{"path", clip.string()}}}}) {
        auto play = call(name, args);
        ASSERT_TRUE(play) << play.error();
        http::Request get;
        get.url = text_of(play);
        auto served = http::send(get);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200) << name;
        EXPECT_EQ(served->body, "clip bytes");
    }

    auto downloaded = call("cloud_download", {{"key", key}});
    ASSERT_TRUE(downloaded) << downloaded.error();
    // The download is named from the listed name plus .mp4, not from the original file name.
    EXPECT_EQ(text_of(downloaded), (clips / "Ace-clutch.mp4").string());
    EXPECT_EQ(testing::slurp(clips / "Ace-clutch.mp4"), "clip bytes");

    // A successful delete answers JSON null, and the listing is empty again.
    EXPECT_EQ(call("cloud_delete", {{"key", key}}).value_or(""), "null");
    EXPECT_EQ(call("cloud_list").value_or(""), "[]");
    // Arguments are checked before the handler runs, so a missing key yields this message.
    EXPECT_EQ(call("cloud_delete", {}).error(),
              "invalid args `key` for command `cloud_delete`: command cloud_delete missing required key key");
    // None of the requests above used bad credentials.
    EXPECT_EQ(store->log()["refused"], 0);
}

// cloud_test uses the settings passed in its arguments rather than the live ones, and it runs even
// with enabled set to false.
TEST_F(CloudCommands, ConnectionTestUsesThePagesSettings) {
    const std::string host = fmt::format("127.0.0.1:{}", store->port());
    Json cloud = {{"enabled", false},
                  {"account_id", ""},
                  {"endpoint", "https://" + host},
                  {"bucket", "clips"},
                  {"access_key_id", "S3RVER"},
                  {"secret_access_key", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"},
                  {"public_base_url", ""},
                  {"region", "auto"},
                  {"pause_while_gaming", true}};
    // The mask stands for the stored secret.
    EXPECT_EQ(text_of(call("cloud_test", {{"config", {{"cloud", cloud}}}})), "Connected to clips on " + host);
    // A wrong secret is answered 403 and turned into a message about credentials.
    cloud["secret_access_key"] = "wrong";
    EXPECT_EQ(call("cloud_test", {{"config", {{"cloud", cloud}}}}).error(),
              "connection rejected (403). Access key, secret, or bucket permissions are wrong.");
    // A bucket the store lacks is answered 404.
    cloud["bucket"] = "missing";
    cloud["secret_access_key"] = "S3RVER";
    EXPECT_EQ(call("cloud_test", {{"config", {{"cloud", cloud}}}}).error(),
              "connection rejected (404). The bucket or endpoint host does not exist.");
    // A key the settings do not know is rejected while the arguments are parsed, before any
    // request. That is why only three requests are logged.
    auto unknown = call("cloud_test", {{"config", {{"cloud", cloud}, {"no_such_key", 1}}}});
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().starts_with("invalid args `config` for command `cloud_test`: ")) << unknown.error();
    auto log = store->log();
    EXPECT_EQ(log["refused"], 1);  // only the wrong secret
    EXPECT_EQ(log["requests"].size(), 3u);
}

TEST_F(CloudCommands, ShareCommands) {
    Config config = default_config();
    // The spaces around the webhook are trimmed: the recorder below sees the path without them.
    config.discord_webhook = " https://discord.com/api/webhooks/9/TOKEN ";
    config.share_targets = {{"Site", "https://site.test/?u={url}"}};
    // The share commands read these settings from the settings file written here.
    ASSERT_TRUE(write_config(config, state.settings_path));
    const fs::path clip = clips / "small.mp4";
    spit(clip, "X");

    auto options = call("share_options", {{"path", clip.string()}});
    ASSERT_TRUE(options) << options.error();
    // size_bytes 1 is the one byte "X". The share target's URL is passed on with {url} still in
    // it.
    EXPECT_EQ(
        *options,
        R"({"uploaded":false,"cloud_enabled":true,"discord_ready":true,"discord_direct":true,"size_bytes":1,"targets":[{"name":"Site","url":"https://site.test/?u={url}"}]})");

    auto discord = peers.start_recorder();
    ASSERT_TRUE(discord);
    // BRIVET_CONNECT_TO sends connections for discord.com:443 to the local recorder, so the post
    // never leaves the machine.
    testing::ScopedEnv map("BRIVET_CONNECT_TO", fmt::format("discord.com:443:127.0.0.1:{}", discord->port()));
    EXPECT_EQ(text_of(call("share_discord", {{"path", clip.string()}, {"message", ""}})), "Posted the clip to Discord");
    auto posted = discord->log();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["url"], "/api/webhooks/9/TOKEN");

    auto link = call("share_link", {{"path", clip.string()}});
    // Whether share links exist depends on the build having a registry origin. Without one, the
    // command refuses.
    if (share::share_registry_origin().empty()) {
        EXPECT_EQ(link.error(), "share links are not available in this build");
    } else {
        GTEST_SKIP() << "this build names a share registry; the registry is tested with a local fake elsewhere";
    }
}

}  // namespace
}  // namespace brivet
