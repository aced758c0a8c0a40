// Signing against the published AWS Signature Version 4 examples for S3, and
// the encoding, query and time-stamp rules.
#include "cloud/sigv4.hpp"

#include <gtest/gtest.h>

namespace brivet::cloud {
namespace {

const Credentials aws_example{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};
constexpr std::int64_t may_24_2013 = 1369353600;

TEST(SigV4, ListObjectsExampleOfTheS3Documentation) {
    SigningInput in;
    in.method = "GET";
    in.host = "examplebucket.s3.amazonaws.com";
    in.canonical_uri = "/";
    in.query = canonical_query({{"prefix", "J"}, {"max-keys", "2"}});
    in.payload_hash = std::string(empty_payload_sha256);
    auto signed_req = sign_at(in, aws_example, amz_timestamps_at(may_24_2013));
    EXPECT_EQ(signed_req.authorization,
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
              "Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
    EXPECT_EQ(signed_req.url, "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J");
    EXPECT_EQ(signed_req.amz_date, "20130524T000000Z");
    EXPECT_EQ(signed_req.content_sha256, empty_payload_sha256);
}

TEST(SigV4, PresignedGetExampleOfTheS3Documentation) {
    auto url = presign_get_at("examplebucket.s3.amazonaws.com", "/test.txt", aws_example,
                              amz_timestamps_at(may_24_2013), 86400);
    EXPECT_EQ(url,
              "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
              "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
              "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
              "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

// An endpoint written with the https default port gives the very address (and
// signature) a player can load: players send the Host without ":443".
TEST(SigV4, PresignedGetLeavesOutTheDefaultPort) {
    const auto time = amz_timestamps_at(may_24_2013);
    const auto plain = presign_get_at("examplebucket.s3.amazonaws.com", "/test.txt", aws_example, time, 86400);
    EXPECT_EQ(presign_get_at("examplebucket.s3.amazonaws.com:443", "/test.txt", aws_example, time, 86400), plain);
    const auto other_port =
        presign_get_at("examplebucket.s3.amazonaws.com:8443", "/test.txt", aws_example, time, 86400);
    EXPECT_TRUE(other_port.starts_with("https://examplebucket.s3.amazonaws.com:8443/test.txt?")) << other_port;
    EXPECT_NE(other_port.substr(other_port.find("X-Amz-Signature=")), plain.substr(plain.find("X-Amz-Signature=")));
}

TEST(SigV4, ContentTypeIsSignedFirstWhenGiven) {
    SigningInput in{"PUT", "h:9000", "/b/k.mp4", "", std::string(64, 'a'), std::string("video/mp4")};
    auto s = sign_at(in, aws_example, amz_timestamps_at(may_24_2013));
    EXPECT_NE(s.authorization.find("SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date, "),
              std::string::npos);
    EXPECT_EQ(s.url, "https://h:9000/b/k.mp4");
}

TEST(SigV4, HmacAndSigningKeyFollowRfc4231AndTheKeyChain) {
    // RFC 4231 test case 2.
    EXPECT_EQ(to_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than a block is hashed first (RFC 4231 test case 6).
    EXPECT_EQ(to_hex(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    const Digest k1 = hmac_sha256("AWS4secret", "20240501");
    const Digest k2 = hmac_sha256(as_bytes(k1), "auto");
    const Digest k3 = hmac_sha256(as_bytes(k2), "s3");
    EXPECT_EQ(signing_key("secret", "20240501", "auto", "s3"), hmac_sha256(as_bytes(k3), "aws4_request"));
    EXPECT_EQ(sha256_hex(""), empty_payload_sha256);
}

TEST(SigV4, UriEncoding) {
    struct Case {
        std::string in;
        bool encode_slash;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"dir/clip name.mp4", false, "dir/clip%20name.mp4"},
        {"dir/clip name.mp4", true, "dir%2Fclip%20name.mp4"},
        {"a+b~c-d_e.f", false, "a%2Bb~c-d_e.f"},
        {"\xC3\xA9", false, "%C3%A9"},
        {"50%", false, "50%25"},
        {"", true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(uri_encode(c.in, c.encode_slash), c.out) << c.in;
}

TEST(SigV4, CanonicalQuerySortsAfterEncoding) {
    EXPECT_EQ(canonical_query({{"max-keys", "1000"}, {"list-type", "2"}}), "list-type=2&max-keys=1000");
    EXPECT_EQ(canonical_query({{"list-type", "2"}, {"max-keys", "1000"}}), "list-type=2&max-keys=1000");
    EXPECT_EQ(canonical_query({}), "");
    EXPECT_EQ(canonical_query({{"max-keys", "1000"}, {"list-type", "2"}, {"continuation-token", "a+b/c="}}),
              "continuation-token=a%2Bb%2Fc%3D&list-type=2&max-keys=1000");
    EXPECT_EQ(canonical_query({{"b", "2"}, {"a", "z"}, {"a", "y"}}), "a=y&a=z&b=2");
}

TEST(SigV4, TimeStamps) {
    const std::vector<std::tuple<std::int64_t, std::string, std::string>> cases = {
        {0, "19700101", "19700101T000000Z"},          {-5, "19700101", "19700101T000000Z"},
        {1714558830, "20240501", "20240501T102030Z"}, {951782400 + 86399, "20000229", "20000229T235959Z"},
        {4102444800, "21000101", "21000101T000000Z"},
    };
    for (const auto& [secs, date, amz] : cases) {
        auto t = amz_timestamps_at(secs);
        EXPECT_EQ(t.date, date) << secs;
        EXPECT_EQ(t.amz_date, amz) << secs;
    }
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2024, 5, 1) * 86400 + 10 * 3600 + 20 * 60 + 30, 1714558830);
    EXPECT_LT(days_from_civil(1969, 12, 31), 0);
}

}  // namespace
}  // namespace brivet::cloud
