// The storage client against a real S3 store (s3rver) behind a front that
// checks every signature with the @smithy/signature-v4 reference.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cloud/cloud_actions.hpp"
#include "cloud/endpoint.hpp"
#include "cloud/peers.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "library/upload_marker_reader.hpp"

namespace brivet::cloud {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = peers.start_store({"clips"});
        ASSERT_TRUE(s);
        store.emplace(*s);
        cfg = peers.store_config(*store);
        clips = peers.dir() / "clips";
        fs::create_directories(clips);
    }
    void TearDown() override {
        if (!store) return;
        // Every request this client signed was accepted by the checking front.
        auto log = store->log();
        EXPECT_EQ(log["refused"], expected_refusals) << log.dump();
    }
    std::function<CloudConfig()> in_force() const {
        return [this] { return cfg; };
    }

    testing::CloudPeers peers;
    std::optional<testing::PeerControl> store;
    CloudConfig cfg;
    fs::path clips;
    int expected_refusals = 0;
};

TEST_F(StoreTest, UploadListPlayDownloadDelete) {
    const fs::path clip = clips / "Ace clutch.mp4";
    const std::string bytes = std::string(200000, 'v') + "end";
    spit(clip, bytes);
    const std::string key = clip_object_key(clip);

    auto url = upload_clip(clip, in_force());
    ASSERT_TRUE(url) << url.error().chained();
    EXPECT_EQ(*url, fmt::format("https://127.0.0.1:{}/clips/{}", store->port(), key));
    EXPECT_EQ(read_upload_marker(clip), *url);
    // A second call answers from the marker, even with the settings switched off.
    cfg.enabled = false;
    EXPECT_EQ(upload_clip(clip, in_force()), *url);
    cfg.enabled = true;

    auto listed = list_objects(cfg);
    ASSERT_TRUE(listed) << listed.error().chained();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].key, key);
    EXPECT_EQ((*listed)[0].name, "Ace-clutch");
    EXPECT_EQ((*listed)[0].size_bytes, bytes.size());
    EXPECT_GT((*listed)[0].modified, 1700000000u);
    EXPECT_EQ((*listed)[0].url, *url);
    EXPECT_EQ(to_json_text(cloud_object_to_json((*listed)[0])),
              fmt::format(R"({{"key":"{}","name":"Ace-clutch","size_bytes":{},"modified":{},"url":"{}"}})", key,
                          bytes.size(), (*listed)[0].modified, *url));

    // The presigned URL is served by the store (the front checks it too).
    auto play = play_url(cfg, key);
    ASSERT_TRUE(play);
    http::Request get;
    get.url = *play;
    auto served = http::send(get);
    ASSERT_TRUE(served) << served.error().chained();
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(served->body == bytes);
    EXPECT_EQ(play_url_for_clip(cfg, clip).value_or("").substr(0, play->find("X-Amz-Date")),
              play->substr(0, play->find("X-Amz-Date")));

    // Downloads never replace: the next counter is taken, a dangling link counts as taken.
    spit(clips / "Ace-clutch.mp4", "mine");
    ASSERT_EQ(::symlink((clips / "nowhere").c_str(), (clips / "Ace-clutch (2).mp4").c_str()), 0);
    auto downloaded = download_object(cfg, key, clips);
    ASSERT_TRUE(downloaded) << downloaded.error().chained();
    EXPECT_EQ(*downloaded, clips / "Ace-clutch (3).mp4");
    EXPECT_TRUE(slurp(*downloaded) == bytes);
    EXPECT_EQ(slurp(clips / "Ace-clutch.mp4"), "mine");
    EXPECT_FALSE(fs::exists(clips / "nowhere"));
    EXPECT_EQ(read_upload_marker(*downloaded), *url);
    // A missing folder is created; nothing is left in the hidden folder.
    auto fresh = download_object(cfg, key, peers.dir() / "new" / "folder");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, peers.dir() / "new" / "folder" / "Ace-clutch.mp4");
    for (const auto& e : fs::directory_iterator(clips / ".dulo"))
        EXPECT_TRUE(e.path().extension() == ".url") << e.path();

    ASSERT_TRUE(delete_object(cfg, key));
    auto after = list_objects(cfg);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty());
    EXPECT_EQ(read_upload_marker(clip), *url);  // cloud_delete leaves markers alone
}

TEST_F(StoreTest, KeysWithXmlSpecialCharactersRoundTrip) {
    const fs::path clip = clips / "c.mp4";
    spit(clip, "abc");
    const std::string key = "dir/it's a+b & <c> ~\xC3\xA9.mp4";
    ASSERT_TRUE(upload_object(cfg, clip, key));
    auto listed = list_objects(cfg);
    ASSERT_TRUE(listed) << listed.error().chained();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].key, key);
    EXPECT_EQ((*listed)[0].name, "it's a+b & <c> ~\xC3\xA9");
    auto downloaded = download_object(cfg, (*listed)[0].key, clips);
    ASSERT_TRUE(downloaded) << downloaded.error().chained();
    EXPECT_EQ(slurp(*downloaded), "abc");
    ASSERT_TRUE(delete_object(cfg, (*listed)[0].key));
    EXPECT_TRUE(list_objects(cfg)->empty());
}

TEST_F(StoreTest, ConnectionTestTexts) {
    const std::string host = fmt::format("127.0.0.1:{}", store->port());
    EXPECT_EQ(test_connection(cfg).value_or(""), "Connected to clips on " + host);

    CloudConfig wrong = cfg;
    wrong.secret_access_key = "not the secret";
    EXPECT_EQ(test_connection(wrong).error().chained(),
              "connection rejected (403). Access key, secret, or bucket permissions are wrong.");
    expected_refusals = 1;

    CloudConfig missing = cfg;
    missing.bucket = "no-such-bucket";
    EXPECT_EQ(test_connection(missing).error().chained(),
              "connection rejected (404). The bucket or endpoint host does not exist.");

    CloudConfig closed = cfg;
    closed.endpoint = "https://127.0.0.1:1";
    auto refused = test_connection(closed);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().chained().starts_with("Could not reach 127.0.0.1:1: ")) << refused.error().chained();
    // The secret never shows in a message.
    EXPECT_EQ(refused.error().chained().find("S3RVER"), std::string::npos);
}

TEST_F(StoreTest, ATamperedSignatureIsRefused) {
    auto s = sign_request(cfg, "GET", bucket_path(cfg), {{"list-type", "2"}, {"max-keys", "1"}}, empty_payload_sha256,
                          std::nullopt);
    http::Request r;
    r.url = s.url;
    r.headers = {{"Host", cloud_host(cfg)},
                 {"Authorization", s.authorization},
                 {"x-amz-content-sha256", s.content_sha256},
                 {"x-amz-date", s.amz_date}};
    auto good = http::send(r);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);

    std::string tampered = s.authorization;
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    r.headers[1].value = tampered;
    auto bad = http::send(r);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 403);

    // The same request for another path than the one signed.
    r.headers[1].value = s.authorization;
    r.url = s.url + "&prefix=x";
    auto moved = http::send(r);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 403);
    expected_refusals = 2;
}

TEST_F(StoreTest, RefusedRequestsGetTheirStatusTexts) {
    spit(clips / "a.mp4", "abc");
    store->script(nlohmann::json::array(
        {{{"status", 401}}, {{"status", 500}}, {{"status", 307}}, {{"status", 302}}, {{"status", 404}}}));
    EXPECT_EQ(upload_object(cfg, clips / "a.mp4", "k/a.mp4").error().chained(),
              "upload rejected (403). Access key, secret, or bucket permissions are wrong.");
    EXPECT_EQ(list_objects(cfg).error().chained(), "listing rejected with HTTP 500");
    EXPECT_EQ(list_objects(cfg).error().chained(), "listing redirected (307). The region does not match the bucket.");
    EXPECT_EQ(delete_object(cfg, "k/a.mp4").error().chained(), "delete rejected with HTTP 302");
    EXPECT_EQ(download_object(cfg, "k/a.mp4", clips).error().chained(),
              "download rejected (404). The bucket or endpoint host does not exist.");
    EXPECT_FALSE(fs::exists(clips / "a (2).mp4"));
    for (const auto& e : fs::directory_iterator(clips / ".dulo")) ADD_FAILURE() << "left behind: " << e.path();
}

// A body that breaks off and a file that cannot be written get their own
// texts, and neither leaves anything behind that could pass for a clip.
TEST_F(StoreTest, DownloadFailuresNameWhatFailed) {
    store->script(nlohmann::json::array(
        {{{"status", 200}, {"headers", {{"Content-Length", "100000"}, {"Connection", "close"}}}, {"body", "abc"}}}));
    auto cut = download_object(cfg, "k/a.mp4", clips);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().outermost(), "could not read the object body") << cut.error().chained();
    EXPECT_GE(cut.error().chain().size(), 2u) << "the client's error comes under it";
    EXPECT_FALSE(fs::exists(clips / "a.mp4"));
    for (const auto& e : fs::directory_iterator(clips / ".dulo")) ADD_FAILURE() << "left behind: " << e.path();

    fs::remove_all(clips / ".dulo");
    spit(clips / ".dulo", "a file where the data folder should be");
    auto unwritable = download_object(cfg, "k/a.mp4", clips);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().chained(), "could not write " + (clips / "a.mp4").string() + ": Not a directory");
    EXPECT_FALSE(fs::exists(clips / "a.mp4"));
}

TEST_F(StoreTest, ListingPagesFollowTheTokenAndSortNewestFirst) {
    auto entry = [](const std::string& key, const std::string& time) {
        return "<Contents><Key>" + key + "</Key><LastModified>" + time + "</LastModified><Size>7</Size></Contents>";
    };
    const std::string page1 =
        "<ListBucketResult>" + entry("a.mp4", "2024-05-01T10:00:00.000Z") + entry("b.mp4", "2024-05-02T10:00:00.000Z") +
        "<IsTruncated>true</IsTruncated><NextContinuationToken>t+1/2=&amp;</NextContinuationToken>"
        "</ListBucketResult>";
    const std::string page2 = "<ListBucketResult>" + entry("c.mp4", "2024-05-01T10:00:00.000Z") +
                              entry("notes.txt", "2024-06-01T10:00:00.000Z") +
                              "<IsTruncated>false</IsTruncated></ListBucketResult>";
    store->script(nlohmann::json::array({{{"status", 200}, {"body", page1}}, {{"status", 200}, {"body", page2}}}));
    auto listed = list_objects(cfg);
    ASSERT_TRUE(listed) << listed.error().chained();
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].key, "b.mp4");
    EXPECT_EQ((*listed)[1].key, "a.mp4");
    EXPECT_EQ((*listed)[2].key, "c.mp4");
    auto log = store->log()["requests"];
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["url"], "/clips?list-type=2&max-keys=1000");
    EXPECT_EQ(log[1]["url"], "/clips?continuation-token=t%2B1%2F2%3D%26&list-type=2&max-keys=1000");
}

TEST_F(StoreTest, UnreadableListingsFail) {
    store->script(nlohmann::json::array({{{"status", 200}, {"body", std::string(10 * 1024 * 1024 + 1, ' ')}},
                                         {{"status", 200}, {"bodyBase64", "PEtleT7/PC9LZXk+"}}}));
    auto big = list_objects(cfg);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().outermost(), "could not read the bucket listing");
    auto bad = list_objects(cfg);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().outermost(), "could not read the bucket listing");
}

}  // namespace
}  // namespace brivet::cloud
