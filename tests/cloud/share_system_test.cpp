// Share links against a fake share registry and Discord posts against a fake
// webhook reached at discord.com through the connect-to mapping, with the
// store for the uploads they make.
#include <gtest/gtest.h>

#include "cloud/endpoint.hpp"
#include "cloud/peers.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "library/upload_marker_reader.hpp"
#include "share/discord.hpp"
#include "share/share_link.hpp"
#include "support/make_clip.hpp"

namespace brivet::share {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

// Decodes the base64 bodies that the recording peer logs. bits starts at -8, so the first byte is
// emitted only once 14 bits are pending. Each symbol adds 6 bits, and a byte is taken whenever
// bits is at least 0. Example "QQ==": after Q, val 16 and bits -2; after the second Q, val 1040
// and bits 4, so 1040>>4 gives 65, 'A'. Decoding stops at the first character outside the
// alphabet, so '=' padding ends it.
std::string base64_decode(const std::string& in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -8;
    for (char c : in) {
        auto pos = chars.find(c);
        if (pos == std::string::npos) break;
        val = (val << 6) + static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

class ShareTest : public ::testing::Test {
protected:
    // Each test gets its own recording peer and scratch clip folder, with discord.com mapped to
    // that peer.
    void SetUp() override {
        auto p = peers.start_recorder();
        ASSERT_TRUE(p);
        peer.emplace(*p);
        // Maps discord.com:443 to the peer's local port, so real webhook URLs reach it. The
        // certificate check then relies on the CA bundle that CloudPeers sets.
        map.emplace("BRIVET_CONNECT_TO", fmt::format("discord.com:443:127.0.0.1:{}", peer->port()));
        clips = peers.dir() / "clips";
        fs::create_directories(clips);
    }
    // Share functions take a getter for the cloud settings. This returns a copy captured by value,
    // so later edits to the caller's config do not reach it.
    std::function<CloudConfig()> in_force(CloudConfig c) const {
        return [c] { return c; };
    }

    testing::CloudPeers peers;
    std::optional<testing::PeerControl> peer;
    std::optional<testing::ScopedEnv> map;
    fs::path clips;
    const std::string webhook = "https://discord.com/api/webhooks/123/SECRET-TOKEN";
};

TEST_F(ShareTest, ASmallClipIsPostedAsTheExactMultipartBody) {
    const fs::path clip = clips / "a.mp4";
    spit(clip, "X");
    // A webhook surrounded by blanks and a newline is still accepted. The logged Host header stays
    // discord.com although the connection goes to the local peer.
    auto posted = share_discord(clip, "", " \n" + webhook + "  ", in_force({}));
    ASSERT_TRUE(posted) << posted.error().chained();
    EXPECT_EQ(*posted, "Posted the clip to Discord");
    auto log = peer->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["url"], "/api/webhooks/123/SECRET-TOKEN");
    EXPECT_EQ(log[0]["headers"]["host"], "discord.com");
    EXPECT_EQ(log[0]["headers"]["content-type"], "multipart/form-data; boundary=dulo9e3779b1");
    // 250 is the byte length of the exact body that share_unit_test spells out for a one-byte clip
    // "X".
    EXPECT_EQ(log[0]["headers"]["content-length"], "250");
    EXPECT_EQ(base64_decode(log[0]["body"]), discord_multipart_body("a.mp4", "", "X").bytes);

    // Exactly at the limit still goes as a file, with the message untrimmed.
    spit(clip, std::string(10485760, 'y'));
    ASSERT_EQ(share_discord(clip, "  ", webhook, in_force({})).value_or(""), "Posted the clip to Discord");
    auto big = peer->log()[1];
    // The boundary differs from the small clip's because it changes with the file contents, so the
    // body is compared with one built from the same bytes.
    EXPECT_EQ(big["headers"]["content-type"], "multipart/form-data; boundary=dulo62e2ac0ea00000");
    // EXPECT_TRUE on == keeps a mismatch of two 10 MiB strings from being printed in full.
    EXPECT_TRUE(base64_decode(big["body"]) == discord_multipart_body("a.mp4", "  ", std::string(10485760, 'y')).bytes);
}

TEST_F(ShareTest, ALargeClipIsUploadedAndPostedAsALink) {
    auto store = peers.start_store();
    ASSERT_TRUE(store);
    const CloudConfig cfg = peers.store_config(*store);
    const fs::path clip = clips / "big.mp4";
    // One byte over the 10485760 bytes that still went as a file above.
    spit(clip, std::string(10485761, 'z'));

    CloudConfig off = cfg;
    off.enabled = false;
    // With the cloud disabled, the oversized clip fails with the size hint, and nothing reaches
    // the webhook.
    EXPECT_EQ(share_discord(clip, "", webhook, in_force(off)).error().chained(),
              "This clip is 10 MB, too large for Discord. Set up S3 upload in Settings to share it as a link.");
    EXPECT_TRUE(peer->log().empty());

    // With the store on, the clip is uploaded under clip_object_key, the marker is written, and
    // the webhook gets JSON whose content is the message, a newline, then the object URL.
    auto posted = share_discord(clip, "Nice", webhook, in_force(cfg));
    ASSERT_TRUE(posted) << posted.error().chained();
    EXPECT_EQ(*posted, "Posted the link to Discord");
    const std::string url = cloud::object_url(cfg, cloud::clip_object_key(clip));
    EXPECT_EQ(read_upload_marker(clip), url);
    auto log = peer->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(base64_decode(log[0]["body"]), nlohmann::json({{"content", "Nice\n" + url}}).dump());
    auto listed = cloud::list_objects(cfg);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1u);

    // With a marker the link is taken as it is, even with the cloud off; a
    // message of blanks gives the link alone.
    ASSERT_TRUE(cloud::write_upload_marker(clip, "https://cdn.test/x.mp4"));
    // A message of blanks drops out, and the marker's URL is used although the cloud is disabled.
    ASSERT_TRUE(share_discord(clip, "   ", webhook, in_force(off)));
    EXPECT_EQ(base64_decode(peer->log()[1]["body"]), R"({"content":"https://cdn.test/x.mp4"})");
    // An empty clip goes the link way too.
    spit(clip, "");
    // An empty file also takes the link path, so with the marker present it succeeds without an
    // upload.
    ASSERT_TRUE(share_discord(clip, "", webhook, in_force(off)));
}

TEST_F(ShareTest, RefusalsAndFailuresGiveTheirTexts) {
    const fs::path clip = clips / "a.mp4";
    spit(clip, "X");
    // The peer answers queued requests in order, one per request. The final 200 lets the call
    // after the loop succeed.
    peer->script(nlohmann::json::array({{{"status", 401}},
                                        {{"status", 404}},
                                        {{"status", 413}},
                                        {{"status", 429}},
                                        {{"status", 500}},
                                        {{"status", 302}},
                                        {{"status", 200}}}));
    const std::vector<std::string> want = {
        "Discord rejected the webhook (403). It may have been deleted or regenerated.",
        "That webhook no longer exists (404). Create a new one in the channel's settings.",
        "Discord refused the file as too large. Share it as a link instead.",
        "Discord is rate limiting. Wait a moment and try again.",
        "Discord returned HTTP 500",
        "Discord returned HTTP 302",
    };
    // Each status maps to its text; 401 reads as the 403 text, and 302 is reported as an error
    // rather than followed.
    for (const auto& text : want) EXPECT_EQ(share_discord(clip, "", webhook, in_force({})).error().chained(), text);
    EXPECT_TRUE(share_discord(clip, "", webhook, in_force({})));

    // An http webhook is refused by the URL check before any connection is tried.
    EXPECT_EQ(share_discord(clip, "", "http://discord.com/api/webhooks/1/x", in_force({})).error().chained(),
              "That does not look like a Discord webhook URL. Copy it from Channel Settings, Integrations, Webhooks.");
    // Mapping to port 1 makes the connection fail. The error keeps a fixed prefix and must not
    // contain the webhook token.
    testing::ScopedEnv closed("BRIVET_CONNECT_TO", "discord.com:443:127.0.0.1:1");
    auto unreachable = share_discord(clip, "", webhook, in_force({}));
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().chained().starts_with("could not reach Discord: request to discord.com failed: "))
        << unreachable.error().chained();
    EXPECT_EQ(unreachable.error().chained().find("SECRET-TOKEN"), std::string::npos);
}

TEST_F(ShareTest, AShareLinkIsRegisteredOnceAndRecorded) {
    const fs::path clip = clips / "Ace clutch.mp4";
    testing::make_clip(clip, {.seconds = 1.0, .width = 320, .height = 180, .tracks = {"Mix"}});
    // The upload marker supplies the media URL, so no store is needed for this test.
    ASSERT_TRUE(cloud::write_upload_marker(clip, "https://cdn.test/k/Ace.mp4"));
    peer->script(nlohmann::json::array(
        {{{"status", 201}, {"body", R"({"id":"i1","url":"https://share.test/c/i1","deleteToken":"del"})"}}}));

    // A registry origin with trailing slashes still posts to "/api/clips". The record is written
    // beside the clip as .dulo/<stem>.share, with URL and delete token on separate lines.
    auto link = share_link(clip, peer->origin() + "//", in_force({}));
    ASSERT_TRUE(link) << link.error().chained();
    EXPECT_EQ(*link, "https://share.test/c/i1");
    EXPECT_EQ(slurp(clips / ".dulo" / "Ace clutch.share"), "https://share.test/c/i1\ndel\n");
    auto log = peer->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["url"], "/api/clips");
    EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
    auto body = nlohmann::ordered_json::parse(base64_decode(log[0]["body"]));
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    // The request keys come in a fixed order. title is the file stem, game is empty, and width and
    // height are probed from the generated clip.
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "game", "media", "width", "height", "duration"}));
    EXPECT_EQ(body["title"], "Ace clutch");
    EXPECT_EQ(body["game"], "");
    EXPECT_EQ(body["media"], "https://cdn.test/k/Ace.mp4");
    EXPECT_EQ(body["width"], 320);
    EXPECT_EQ(body["height"], 180);
    EXPECT_GT(body["duration"].get<double>(), 0.5);

    // The record answers from now on, even when the clip is gone.
    fs::remove(clip);
    EXPECT_EQ(share_link(clip, peer->origin(), in_force({})).value_or(""), "https://share.test/c/i1");
    // The log still has one entry: the second call answers from the record without a request.
    EXPECT_EQ(peer->log().size(), 1u);
}

TEST_F(ShareTest, RegistryFailuresRecordNothing) {
    const fs::path clip = clips / "odd.mp4";
    spit(clip, "not a video");
    ASSERT_TRUE(cloud::write_upload_marker(clip, "https://cdn.test/odd.mp4"));
    const std::string url = peer->origin() + "/api/clips";
    // Four scripted answers fail in turn: a 500, a body missing deleteToken, a blank url, and a
    // base64 body the parser cannot read. None of them leaves a record.
    peer->script(nlohmann::json::array({
        {{"status", 500}},
        {{"status", 200}, {"body", R"({"id":"1","url":"u"})"}},
        {{"status", 200}, {"body", R"({"id":"1","url":"  ","deleteToken":"d"})"}},
        {{"status", 200}, {"bodyBase64", "/w=="}},
    }));
    EXPECT_EQ(share_link(clip, peer->origin(), in_force({})).error().chained(),
              "could not reach " + url + ": http status: 500");
    EXPECT_EQ(share_link(clip, peer->origin(), in_force({})).error().chained(),
              R"(share registry returned {"id":"1","url":"u"}: missing field `deleteToken`)");
    // Only the outermost error is compared here; the chained text has an inner cause appended.
    EXPECT_EQ(share_link(clip, peer->origin(), in_force({})).error().outermost(),
              R"(share registry returned {"id":"1","url":"  ","deleteToken":"d"})");
    EXPECT_EQ(share_link(clip, peer->origin(), in_force({})).error().outermost(),
              "share registry returned an unreadable response");
    EXPECT_FALSE(fs::exists(clips / ".dulo" / "odd.share"));
    // A clip that does not probe is sent with the default picture.
    auto body = nlohmann::json::parse(base64_decode(peer->log()[0]["body"]));
    EXPECT_EQ(body["width"], 1920);
    EXPECT_EQ(body["height"], 1080);
    EXPECT_EQ(base64_decode(peer->log()[0]["body"]).find(R"("duration":0.0)") != std::string::npos, true);

    // An empty registry origin means share links are off in this build.
    EXPECT_EQ(share_link(clip, "", in_force({})).error().chained(), "share links are not available in this build");
    const fs::path blank = clips / "blank.mp4";
    // A blank marker counts as having no public URL.
    ASSERT_TRUE(cloud::write_upload_marker(blank, " "));
    EXPECT_EQ(share_link(blank, peer->origin(), in_force({})).error().chained(),
              "this clip has no public URL yet \u2014 upload it first");
    const fs::path fresh = clips / "fresh.mp4";
    spit(fresh, "x");
    // With no marker, share_link tries to upload first and fails with the same text upload_object
    // gives when disabled.
    EXPECT_EQ(share_link(fresh, peer->origin(), in_force({})).error().chained(), "cloud upload is not configured");
}

}  // namespace
}  // namespace brivet::share
