// Share records, registry answers, Discord bodies and texts, share templates
// and options: the parts that need no peer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cloud/upload_marker.hpp"
#include "share/discord.hpp"
#include "share/share_link.hpp"
#include "share/share_targets.hpp"
#include "support/test_env.hpp"

namespace brivet::share {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

TEST(ShareRecord, WrittenPrivatelyAndReadByLines) {
    ScratchDir dir;
    const fs::path clip = dir / "Ace clutch.mp4";
    // Only the URL and delete token are written; the id is not kept.
    ASSERT_TRUE(write_share_link(clip, {"id", "https://s.test/1", "tok"}));
    const fs::path record = dir / ".dulo" / "Ace clutch.share";
    EXPECT_EQ(share_link_path(clip), record);
    EXPECT_EQ(slurp(record), "https://s.test/1\ntok\n");
    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    // The record is owner read/write only, because it holds the delete token.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_share_link(clip)->url, "https://s.test/1");
    EXPECT_EQ(read_share_link(clip)->delete_token, "tok");

    const std::vector<std::pair<std::string, std::optional<std::pair<std::string, std::string>>>> cases = {
        {"u\r\nt\r\n", std::pair<std::string, std::string>{"u", "t"}},
        {"  u  ", std::pair<std::string, std::string>{"u", ""}},
        {" \t\n token\n", std::nullopt},
        {"", std::nullopt},
        {"\xff\n", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        spit(record, text);
        auto got = read_share_link(clip);
        ASSERT_EQ(got.has_value(), want.has_value()) << text;
        if (want) {
            EXPECT_EQ(got->url, want->first);
            EXPECT_EQ(got->delete_token, want->second);
        }
    }
    // The root path has no parent folder, so there is no record path, and writing fails with that
    // text.
    EXPECT_EQ(share_link_path("/"), std::nullopt);
    EXPECT_EQ(write_share_link("/", {}).error().chained(), "clip path has no parent");
    EXPECT_EQ(share_folder("/data/com.tamso.brivet"), fs::path("/data/com.tamso.brivet/share"));
}

TEST(ShareRecord, RegistryAnswers) {
    // Unknown fields are ignored. A missing field, a duplicate key or a wrong type each give an
    // error naming it. Trailing blanks are fine, but trailing text fails. An array is rejected as
    // the wrong type.
    auto ok = parse_share_link(R"({"id":"1","url":"u","deleteToken":"d","extra":5})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->url, "u");
    EXPECT_EQ(ok->delete_token, "d");
    EXPECT_EQ(parse_share_link(R"({"id":"1","url":"u"})").error().chained(), "missing field `deleteToken`");
    EXPECT_EQ(parse_share_link(R"({"id":"1","url":"u","url":"v","deleteToken":"d"})").error().chained(),
              "duplicate key `url`");
    EXPECT_EQ(parse_share_link(R"({"id":1,"url":"u","deleteToken":"d"})").error().chained(),
              "invalid type: integer `1`, expected a string");
    EXPECT_FALSE(parse_share_link(R"({"id":"1","url":"u","deleteToken":"d"} x)"));
    EXPECT_TRUE(parse_share_link(R"({"id":"1","url":"u","deleteToken":"d"}  )"));
    EXPECT_EQ(parse_share_link("[]").error().chained(), "invalid type: sequence, expected struct ShareLink");
}

TEST(ShareRecord, RequestBody) {
    EXPECT_EQ(
        share_request_json({"https://m.test/a b.mp4", "Ace \"clutch\"", "  ", 1280, 720, 12.48}),
        R"({"title":"Ace \"clutch\"","game":"  ","media":"https://m.test/a b.mp4","width":1280,"height":720,"duration":12.48})");
    EXPECT_EQ(share_request_json({"m", "t", "", 1920, 1080, 0.0}),
              R"({"title":"t","game":"","media":"m","width":1920,"height":1080,"duration":0.0})");
    EXPECT_EQ(share_request_json({"m", "t", "", 0, 0, std::numeric_limits<double>::quiet_NaN()}),
              R"({"title":"t","game":"","media":"m","width":0,"height":0,"duration":null})");
    // An empty media URL fails before any request is made.
    EXPECT_EQ(register_share_link("https://r.test", {"", "t", "", 1, 1, 1}).error().chained(),
              "this clip has no public URL yet \u2014 upload it first");
}

TEST(Discord, WebhookCheck) {
    const std::string not_webhook =
        "That does not look like a Discord webhook URL. Copy it from Channel Settings, Integrations, Webhooks.";
    const std::string none = "No Discord webhook set. Add one in Settings to share straight to a channel.";
    // Only lower-case https works, on discord.com, discordapp.com, or the ptb and canary
    // subdomains, after surrounding blanks are trimmed. The "/api/webhooks/" prefix alone passes.
    // A host that merely starts with discord.com is refused. An empty or blank webhook gets the
    // "none" text instead.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://discord.com/api/webhooks/", ""},
        {"https://discordapp.com/api/webhooks/1/x", ""},
        {"https://ptb.discord.com/api/webhooks/1/x", ""},
        {" \n https://canary.discord.com/api/webhooks/1/x \t", ""},
        {"http://discord.com/api/webhooks/1/x", not_webhook},
        {"https://Discord.com/api/webhooks/1/x", not_webhook},
        {"HTTPS://discord.com/api/webhooks/1/x", not_webhook},
        {"https://discord.com.evil.test/api/webhooks/1/x", not_webhook},
        {"   ", none},
        {"", none},
    };
    for (const auto& [url, want] : cases) {
        auto r = check_discord_webhook(url);
        EXPECT_EQ(r ? std::string() : r.error().chained(), want) << url;
    }
}

TEST(Discord, StatusTexts) {
    EXPECT_EQ(discord_status_message(401),
              "Discord rejected the webhook (403). It may have been deleted or regenerated.");
    EXPECT_EQ(discord_status_message(403), discord_status_message(401));
    EXPECT_EQ(discord_status_message(404),
              "That webhook no longer exists (404). Create a new one in the channel's settings.");
    EXPECT_EQ(discord_status_message(413), "Discord refused the file as too large. Share it as a link instead.");
    EXPECT_EQ(discord_status_message(429), "Discord is rate limiting. Wait a moment and try again.");
    // Codes without a text of their own get the generic form.
    EXPECT_EQ(discord_status_message(500), "Discord returned HTTP 500");
}

TEST(Discord, MultipartBodyIsByteExact) {
    auto body = discord_multipart_body("a.mp4", "", "X");
    // The payload_json part comes before the files[0] part. Lines end in CRLF, and the closing
    // boundary ends with "--".
    EXPECT_EQ(body.boundary, "dulo9e3779b1");
    const std::string want =
        "--dulo9e3779b1\r\n"
        "Content-Disposition: form-data; name=\"payload_json\"\r\nContent-Type: application/json\r\n\r\n"
        "{\"content\":\"\"}\r\n--dulo9e3779b1\r\n"
        "Content-Disposition: form-data; name=\"files[0]\"; filename=\"a.mp4\"\r\nContent-Type: video/mp4\r\n\r\n"
        "X\r\n--dulo9e3779b1--\r\n";
    EXPECT_EQ(body.bytes, want);
    EXPECT_EQ(body.bytes.size(), 250u);
    // The boundary follows the file bytes: empty content gives "dulo0".
    EXPECT_EQ(discord_multipart_body("a", "", "").boundary, "dulo0");
    EXPECT_EQ(discord_multipart_body("a", "", std::string(10485760, 'x')).boundary, "dulo62e2ac0ea00000");
    // The message is JSON-escaped but not trimmed.
    EXPECT_NE(discord_multipart_body("a", " hi \"x\"\n", "X").bytes.find(R"({"content":" hi \"x\"\n"})"),
              std::string::npos);
    // Only the base name is kept, with quotes, CR and LF removed, so no header can be injected
    // through it. Valid UTF-8 is kept, an invalid byte becomes the replacement sequence, and a
    // path with no name gives "clip.mp4".
    EXPECT_EQ(discord_file_name("/clips/a \"b\"\r\nX-Injected: 1.mp4"), "a bX-Injected: 1.mp4");
    EXPECT_EQ(discord_file_name("/clips/caf\xC3\xA9.mp4"), "caf\xC3\xA9.mp4");
    EXPECT_EQ(discord_file_name("/clips/bad\xff.mp4"), "bad\xEF\xBF\xBD.mp4");
    EXPECT_EQ(discord_file_name("/"), "clip.mp4");
}

TEST(Discord, WebhookIsCheckedBeforeTheFileIsRead) {
    // The webhook is checked before the file is opened, so a missing webhook wins over a missing
    // file.
    EXPECT_EQ(post_clip_to_discord("", "/no/such/file.mp4", "").error().chained(),
              "No Discord webhook set. Add one in Settings to share straight to a channel.");
    auto unreadable = post_clip_to_discord("https://discord.com/api/webhooks/1/x", "/no/such/file.mp4", "");
    // Once the webhook passes, the read error names the path and the system's error text.
    EXPECT_EQ(unreadable.error().chained(), "could not read /no/such/file.mp4: No such file or directory");
}

TEST(ShareTargets, TemplatesAreFilledWithEncodedValues) {
    // '~' stays as it is. Space, '/', ':', '&', '%', '+' and each non-ASCII byte are
    // percent-encoded.
    EXPECT_EQ(url_encode("a b/c:d&e\xC3\xA9%+~"), "a%20b%2Fc%3Ad%26e%C3%A9%25%2B~");
    EXPECT_EQ(
        fill_share_template("https://x.test/s?u={url}&t={name}&u2={url}", "https://b.test/k/a b.mp4", "Ace clutch"),
        "https://x.test/"
        "s?u=https%3A%2F%2Fb.test%2Fk%2Fa%20b.mp4&t=Ace%20clutch&u2=https%3A%2F%2Fb.test%2Fk%2Fa%20b.mp4");
    EXPECT_EQ(fill_share_template("https://x.test/plain", "u", "n"), "https://x.test/plain");
    // Every {url} and {name} is replaced by its encoded value. Inserted text is not scanned again,
    // so values that look like placeholders come out encoded.
    EXPECT_EQ(fill_share_template("{name}{url}", "{name}", "{url}"), "%7Burl%7D%7Bname%7D");
}

TEST(ShareTargets, OptionsForAClip) {
    ScratchDir dir;
    Config config;
    config.discord_webhook = " \t";
    config.share_targets = {{"X", "https://x.test/?u={url}"}, {"Reddit", "https://r.test/?u={url}&t={name}"}};
    CloudConfig cloud;  // not configured

    // discord_direct holds at exactly 10485760 bytes and fails one byte over. A blank webhook
    // makes discord_ready false.
    const fs::path exact = dir / "exact.mp4";
    spit(exact, std::string(10485760, 'x'));
    auto o = share_options(exact, config, cloud);
    EXPECT_TRUE(o.discord_direct);
    EXPECT_FALSE(o.discord_ready);
    EXPECT_FALSE(o.uploaded);
    EXPECT_FALSE(o.cloud_enabled);
    EXPECT_EQ(o.size_bytes, 10485760u);
    EXPECT_EQ(
        to_json_text(share_options_to_json(o)),
        R"({"uploaded":false,"cloud_enabled":false,"discord_ready":false,"discord_direct":true,"size_bytes":10485760,"targets":[{"name":"X","url":"https://x.test/?u={url}"},{"name":"Reddit","url":"https://r.test/?u={url}&t={name}"}]})");

    spit(exact, std::string(10485761, 'x'));
    EXPECT_FALSE(share_options(exact, config, cloud).discord_direct);
    config.discord_webhook = "anything";
    // A marker counts as uploaded even when blank. A file that does not exist gives size 0 and is
    // not direct.
    ASSERT_TRUE(cloud::write_upload_marker(dir / "missing.mp4", "  "));
    auto missing = share_options(dir / "missing.mp4", config, cloud);
    EXPECT_EQ(missing.size_bytes, 0u);
    EXPECT_FALSE(missing.discord_direct);
    EXPECT_TRUE(missing.discord_ready);
    EXPECT_TRUE(missing.uploaded);
}

TEST(ShareTargets, OpensOnlyWebAddresses) {
    ScratchDir dir;
    const fs::path clip = dir / "Ace clutch.mp4";
    spit(clip, "x");
    ASSERT_TRUE(cloud::write_upload_marker(clip, "https://b.test/k/a.mp4"));
    std::vector<std::string> opened;
    UrlOpener open = [&](const std::string& url) -> Result<void> {
        opened.push_back(url);
        return {};
    };
    auto no_cloud = [] { return CloudConfig{}; };
    // The filled URL carries the marker's URL and the clip's stem, both encoded.
    ASSERT_TRUE(share_to_target(clip, "https://x.test/?u={url}&n={name}", no_cloud, open));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://x.test/?u=https%3A%2F%2Fb.test%2Fk%2Fa.mp4&n=Ace%20clutch");
    for (const char* t : {"file:///etc/passwd?{url}", "{url}", "HTTPS://x.test/{url}", "javascript:{url}", ""}) {
        EXPECT_EQ(share_to_target(clip, t, no_cloud, open).error().chained(), "refusing to open a non-web URL") << t;
    }
    EXPECT_EQ(opened.size(), 1u);
    const fs::path bare = dir / "bare.mp4";
    spit(bare, "x");
    // With no marker and no cloud, the target cannot be filled.
    EXPECT_EQ(share_to_target(bare, "https://x.test/{url}", no_cloud, open).error().chained(),
              "Set up S3 upload in Settings first \u2014 a share link needs somewhere to point.");
    ASSERT_TRUE(cloud::write_upload_marker(bare, ""));
    // An empty marker still counts as an upload and fills {url} with nothing.
    ASSERT_TRUE(share_to_target(bare, "https://x.test/?u={url}", no_cloud, open));
    EXPECT_EQ(opened.back(), "https://x.test/?u=");
}

}  // namespace
}  // namespace brivet::share
