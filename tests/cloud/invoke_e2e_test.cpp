// The cloud and share commands through the built brivet-invoke, with the
// settings file of a scratch data folder pointing at the checking store.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/process.hpp"
#include "cloud/peers.hpp"
#include "config/config.hpp"
#include "library/upload_marker_reader.hpp"
#include "share/share_link.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;

// Each test runs the built tool against a local store front, using a settings file that SetUp
// writes into a scratch home.
class InvokeCloud : public ::testing::Test {
protected:
    void SetUp() override {
        // Pointing every home, config and data variable into the scratch folder makes the spawned
        // tool read the settings written below. The ScopedEnv objects stay in env until teardown,
        // so the variables stay set for the whole test.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LOCALAPPDATA"}) {
            env.emplace_back(std::make_unique<testing::ScopedEnv>(name, (peers.dir() / name).string()));
        }
        auto s = peers.start_store();
        ASSERT_TRUE(s);
        store.emplace(*s);
        clips = peers.dir() / "clips";
        fs::create_directories(clips);
        Config config = default_config();
        config.clip_dir = clips;
        // The cloud section points at the store front started just above, with credentials that
        // store accepts.
        config.cloud = peers.store_config(*store);
        ASSERT_TRUE(write_config(config, prepare_settings_file()));
    }
    // Runs brivet-invoke with the command name and a JSON argument string. If the process cannot
    // be run, the failure is recorded and an empty ProcessOutput is returned, so later checks fail
    // instead of crashing.
    ProcessOutput invoke(const std::string& name, const std::string& args) {
        Command cmd{(fs::path(BRIVET_BINARY_DIR) / "brivet-invoke").string(), {name, args}, {}, {}};
        auto out = run_process(cmd);
        EXPECT_TRUE(out) << out.error().chained();
        return out ? *out : ProcessOutput{};
    }

    testing::CloudPeers peers;
    std::vector<std::unique_ptr<testing::ScopedEnv>> env;
    std::optional<testing::PeerControl> store;
    fs::path clips;
};

TEST_F(InvokeCloud, CommandsAnswerThroughTheTool) {
    const fs::path clip = clips / "e2e.mp4";
    testing::spit(clip, "e2e bytes");
    const std::string host = fmt::format("127.0.0.1:{}", store->port());

    auto tested = invoke(
        "cloud_test",
        R"({"config":{"cloud":{"endpoint":"https://)" + host +
            R"(","bucket":"clips","access_key_id":"S3RVER","secret_access_key":"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"}}})");
    EXPECT_TRUE(tested.status.success()) << tested.err;
    // stdout, with trailing newlines trimmed, must be a JSON string naming the bucket and the
    // store's host:port.
    EXPECT_EQ(tested.out.substr(0, tested.out.find_last_not_of("\n") + 1), "\"Connected to clips on " + host + "\"");

    auto uploaded = invoke("upload_clip", Json{{"path", clip.string()}}.dump());
    ASSERT_TRUE(uploaded.status.success()) << uploaded.err;
    const std::string url = Json::parse(uploaded.out).get<std::string>();
    // The upload answers with the object URL and also records it as the clip's upload marker.
    EXPECT_EQ(read_upload_marker(clip), url);

    auto listed = invoke("cloud_list", "{}");
    ASSERT_TRUE(listed.status.success()) << listed.err;
    auto objects = Json::parse(listed.out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["url"], url);

    auto link = invoke("share_link", Json{{"path", clip.string()}}.dump());
    // The share answer is only checked when the build has no registry origin; otherwise its result
    // is left unchecked.
    if (share::share_registry_origin().empty()) {
        EXPECT_EQ(link.status.code, 1);
        EXPECT_NE(link.err.find("share links are not available in this build"), std::string::npos) << link.err;
    }
    auto deleted = invoke("cloud_delete", Json{{"key", objects[0]["key"]}}.dump());
    EXPECT_TRUE(deleted.status.success()) << deleted.err;
    EXPECT_EQ(Json::parse(invoke("cloud_list", "{}").out).size(), 0u);
    // The store front counts requests it refused. Zero means every signed request from the tool
    // passed its check.
    EXPECT_EQ(store->log()["refused"], 0);
}

}  // namespace
}  // namespace brivet
