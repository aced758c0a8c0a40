// The endpoint rules of the cloud settings and the pure parts of the storage
// operations (keys, names, texts, validation before any request).
#include "cloud/endpoint.hpp"

#include <gtest/gtest.h>

#include "cloud/storage.hpp"
#include "support/test_env.hpp"

namespace brivet::cloud {
namespace {

// Sets every field that cloud_is_configured looks at, so each later case can change one field from
// a passing config and see the result flip.
CloudConfig complete() {
    CloudConfig c;
    c.enabled = true;
    c.endpoint = "https://store.test:9000";
    c.bucket = "clips";
    c.access_key_id = "AK";
    c.secret_access_key = "SK";
    return c;
}

TEST(Endpoint, HostAndBucketFromTheSettings) {
    struct Case {
        std::string endpoint, account, bucket, host, want_bucket;
    };
    const std::vector<Case> cases = {
        {"  https://store.test:9000/clips/  ", "", "", "store.test:9000", "clips"},
        {"", "acc123", "b", "acc123.r2.cloudflarestorage.com", "b"},
        {"", "   ", "b", ".r2.cloudflarestorage.com", "b"},
        {"https://", "acc", "b", "", "b"},
        {"http://plain.test/x?y", "", "", "plain.test", "x"},
        {"host.test.../", "", " spaced ", "host.test", "spaced"},
        {"HTTPS://upper.test/b", "", "", "HTTPS:", ""},
        {"h.test/seg?q=1", "", "", "h.test", "seg"},
        {"h.test", "", "", "h.test", ""},
    };
    for (const auto& c : cases) {
        CloudConfig cfg;
        cfg.endpoint = c.endpoint;
        cfg.account_id = c.account;
        cfg.bucket = c.bucket;
        // The endpoint is streamed after each check, so a failure names the row that caused it.
        EXPECT_EQ(cloud_host(cfg), c.host) << c.endpoint;
        EXPECT_EQ(cloud_bucket(cfg), c.want_bucket) << c.endpoint;
    }
}

// Each step starts again from complete(), so only one field differs. A field of blanks counts as
// missing. A padded key still counts as present, and credentials_of hands it over untrimmed.
TEST(Endpoint, ConfiguredNeedsEveryPart) {
    EXPECT_TRUE(cloud_is_configured(complete()));
    auto c = complete();
    c.enabled = false;
    EXPECT_FALSE(cloud_is_configured(c));
    c = complete();
    c.bucket = " ";
    EXPECT_FALSE(cloud_is_configured(c));
    c = complete();
    c.secret_access_key = "  ";
    EXPECT_FALSE(cloud_is_configured(c));
    c = complete();
    // With no endpoint, only the account id can supply the host, and a blank one does not.
    c.endpoint = "";
    c.account_id = " ";
    EXPECT_FALSE(cloud_is_configured(c));
    c = complete();
    c.access_key_id = " AK ";  // signed as stored, but present
    EXPECT_TRUE(cloud_is_configured(c));
    EXPECT_EQ(credentials_of(c).access_key_id, " AK ");
}

// Spaces in the bucket and key are percent-encoded in paths, but slashes are kept. object_url
// leaves the key unencoded. A public base URL replaces endpoint plus bucket, and its trailing
// slashes collapse so only one slash joins it to the key. signing_region falls back to "auto" only
// when the region is empty; a padded region is returned as stored.
TEST(Endpoint, PathsAndUrls) {
    auto c = complete();
    c.bucket = "my bucket";
    EXPECT_EQ(bucket_path(c), "/my%20bucket");
    EXPECT_EQ(object_path(c, "dir/clip name.mp4"), "/my%20bucket/dir/clip%20name.mp4");
    c = complete();
    EXPECT_EQ(object_url(c, "a/b c.mp4"), "https://store.test:9000/clips/a/b c.mp4");
    c.public_base_url = "https://cdn.test//";
    EXPECT_EQ(object_url(c, "a/b.mp4"), "https://cdn.test/a/b.mp4");
    c.region = "";
    EXPECT_EQ(signing_region(c), "auto");
    c.region = " eu ";
    EXPECT_EQ(signing_region(c), " eu ");
}

// The endpoint is plain http, but the signed URL is https with the same port. With the bucket
// field empty, the bucket comes from the endpoint path. The query parameters come out sorted by
// name (list-type before max-keys), whatever order they were passed in.
TEST(Endpoint, SignedRequestsGoOverHttpsToTheHostWithItsPort) {
    auto c = complete();
    c.endpoint = "http://store.test:9000/clips";
    c.bucket = "";
    auto s = sign_request(c, "GET", bucket_path(c), {{"max-keys", "1"}, {"list-type", "2"}}, empty_payload_sha256,
                          std::nullopt);
    EXPECT_EQ(s.url, "https://store.test:9000/clips?list-type=2&max-keys=1");
    // With no query parameters the URL has no trailing '?'.
    auto none = sign_request(c, "DELETE", object_path(c, "k.mp4"), {}, empty_payload_sha256, std::nullopt);
    EXPECT_EQ(none.url, "https://store.test:9000/clips/k.mp4");
}

// A URL under endpoint plus bucket gives the rest of its path, still percent-encoded and without
// the query. Another host gives nullopt. Once a public base is set, extra leading slashes after it
// are skipped, endpoint URLs are still recognized, and the bare base gives an empty key rather
// than nullopt.
TEST(Endpoint, KeyFromUrl) {
    auto c = complete();
    EXPECT_EQ(key_from_url(c, "https://store.test:9000/clips/ab/c%20d.mp4?x=1"), "ab/c%20d.mp4");
    EXPECT_EQ(key_from_url(c, "https://other.test/clips/a.mp4"), std::nullopt);
    c.public_base_url = "https://cdn.test/";
    EXPECT_EQ(key_from_url(c, "https://cdn.test//k/a.mp4?sig"), "k/a.mp4");
    EXPECT_EQ(key_from_url(c, "https://store.test:9000/clips/k.mp4"), "k.mp4");
    EXPECT_EQ(key_from_url(c, "https://cdn.test"), "");
}

// 301 and 307 both read as a region mismatch. 401 shares the 403 text. Any other code, 302
// included, falls through to the generic "rejected with HTTP n" form.
TEST(Storage, StatusTexts) {
    EXPECT_EQ(http_status_message(301, "listing"), "listing redirected (301). The region does not match the bucket.");
    EXPECT_EQ(http_status_message(307, "upload"), "upload redirected (307). The region does not match the bucket.");
    EXPECT_EQ(http_status_message(400, "upload"), "upload rejected (400). Check the region \u2014 R2 wants \"auto\".");
    EXPECT_EQ(http_status_message(401, "upload"),
              "upload rejected (403). Access key, secret, or bucket permissions are wrong.");
    EXPECT_EQ(http_status_message(404, "delete"), "delete rejected (404). The bucket or endpoint host does not exist.");
    EXPECT_EQ(http_status_message(500, "listing"), "listing rejected with HTTP 500");
    EXPECT_EQ(http_status_message(302, "download"), "download rejected with HTTP 302");
}

TEST(Storage, ObjectKeysDependOnStemAndSize) {
    testing::ScratchDir dir;
    testing::spit(dir / "My clip #1.mp4", std::string(1048576, 'x'));
    testing::spit(dir / "x.mp4", "abc");
    // A key is ten hex characters, a slash, then the file name with each space and '#' turned into
    // '-'. The missing-file case shows where the prefix comes from: the SHA-256 hex of
    // "stem-size", with size 0 when the file cannot be read. So a key changes with the stem or the
    // size, but not with the contents.
    EXPECT_EQ(clip_object_key(dir / "My clip #1.mp4"), "cb5196e765/My-clip--1.mp4");
    EXPECT_EQ(clip_object_key(dir / "x.mp4"), "60c2fc8a3b/x.mp4");
    EXPECT_EQ(clip_object_key(dir / "x.mp4"), clip_object_key(dir / "x.mp4"));
    EXPECT_EQ(clip_object_key(dir / "missing.mp4"), sha256_hex("missing-0").substr(0, 10) + "/missing.mp4");
    // Each two-byte non-ASCII sequence becomes a single dash, and so does the dot, so slugging
    // goes by character, not by byte.
    EXPECT_EQ(slug_chars("\xC3\xA9t\xC3\xA9.v2"), "-t--v2");
    EXPECT_EQ(slug_chars("#!?"), "---");
}

TEST(Storage, DownloadNamesAreCleaned) {
    // Backslashes and control bytes (newline, tab, DEL) are removed. Non-ASCII bytes and
    // parentheses pass through. When nothing is left, the name falls back to "clip".
    EXPECT_EQ(clean_download_name("b"), "b");
    EXPECT_EQ(clean_download_name("a\\b\nc\td\x7f"), "abcd");
    EXPECT_EQ(clean_download_name("\r\n"), "clip");
    EXPECT_EQ(clean_download_name(""), "clip");
    EXPECT_EQ(clean_download_name("caf\xC3\xA9 (1)"), "caf\xC3\xA9 (1)");
}

// With enabled false, every network operation fails with a text before it makes a request; upload
// has its own wording.
TEST(Storage, UnconfiguredOperationsFailBeforeAnyRequest) {
    CloudConfig off = complete();
    off.enabled = false;
    testing::ScratchDir dir;
    EXPECT_EQ(upload_object(off, dir / "none.mp4", "k").error().chained(), "cloud upload is not configured");
    EXPECT_EQ(list_objects(off).error().chained(), "cloud storage is not configured");
    EXPECT_EQ(delete_object(off, "k").error().chained(), "cloud storage is not configured");
    EXPECT_EQ(download_object(off, "k", dir.path()).error().chained(), "cloud storage is not configured");
    EXPECT_EQ(presign_get(off, "k", 60).error().chained(), "cloud storage is not configured");
    off.public_base_url = "https://cdn.test/";
    // A public base URL still gives a plain play URL while the cloud is disabled, since nothing
    // needs signing.
    EXPECT_EQ(play_url(off, "a/b.mp4"), "https://cdn.test/a/b.mp4");
    auto c = complete();
    // Without a public base, play_url presigns a GET: the key is percent-encoded in the path, and
    // the expiry is 3600 seconds.
    auto url = play_url(c, "a b.mp4");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("https://store.test:9000/clips/a%20b.mp4?X-Amz-Algorithm=AWS4-HMAC-SHA256&"));
    EXPECT_NE(url->find("&X-Amz-Expires=3600&"), std::string::npos);
    // The signature is the last parameter. "&X-Amz-Signature=" is 17 characters and is followed by
    // 64 hex characters that end the URL, so it starts at size minus 81.
    EXPECT_EQ(url->rfind("&X-Amz-Signature="), url->size() - 64 - 17);
}

TEST(Storage, ConnectionTestValidatesBeforeTheRequest) {
    struct Case {
        std::string endpoint, bucket, key, secret, want;
    };
    const std::vector<Case> cases = {
        {"h.test", "", "a", "b", "Bucket is empty."},
        {"", "b", "a", "b", "Set either an endpoint host or an R2 account id."},
        {"abc\xE2\x80\xA6xyz.r2.test", "b", "a", "b",
         "The endpoint looks shortened (abc\xE2\x80\xA6xyz.r2.test). Copy the full S3 API URL from your R2 bucket's "
         "settings, not the abbreviated one shown on screen."},
        {"abc...xyz", "b", "a", "b",
         "The endpoint looks shortened (abc...xyz). Copy the full S3 API URL from your R2 bucket's settings."},
        {"my_host.test", "b", "a", "b", "The endpoint contains an invalid character '_': my_host.test"},
        {"a'b", "b", "a", "b", "The endpoint contains an invalid character '\\'': a'b"},
        {"a\tb", "b", "a", "b", "The endpoint contains an invalid character '\\t': a\tb"},
        {"a\xC2\x85"
         "b",
         "b", "a", "b",
         "The endpoint contains an invalid character '\\u{85}': a\xC2\x85"
         "b"},
        {"h.test", "b", " ", "b", "Access key id and secret access key are both required."},
    };
    for (const auto& c : cases) {
        CloudConfig cfg;
        cfg.enabled = false;  // the test runs on the settings as entered
        cfg.endpoint = c.endpoint;
        cfg.bucket = c.bucket;
        cfg.access_key_id = c.key;
        cfg.secret_access_key = c.secret;
        auto r = test_connection(cfg);
        ASSERT_FALSE(r) << c.endpoint;
        EXPECT_EQ(r.error().chained(), c.want);
    }
}

}  // namespace
}  // namespace brivet::cloud
