// Our signatures against the @smithy/signature-v4 reference on a table of
// requests: keys with spaces, non-ASCII letters, "+", "~", "%", quotes, query
// pairs that need encoding, hosts with ports, content types.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "cloud/sigv4.hpp"
#include "support/tls_peer.hpp"

namespace brivet::cloud {
namespace {

struct Case {
    std::string method, host, key;
    QueryPairs pairs;
    std::optional<std::string> content_type;
    Credentials creds;
};

TEST(SigV4Reference, HeaderAndQuerySignaturesMatchSmithy) {
    const Credentials r2{"AKID", "secret/with+chars", "auto"};
    const Credentials aws{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};
    const std::vector<Case> cases = {
        {"GET", "acc.r2.cloudflarestorage.com", "", {{"list-type", "2"}, {"max-keys", "1000"}}, {}, r2},
        {"GET",
         "127.0.0.1:9000",
         "",
         {{"continuation-token", "a+b/c= d"}, {"list-type", "2"}, {"max-keys", "1000"}},
         {},
         r2},
        {"PUT", "store.test:8443", "0123456789/My-clip--1.mp4", {}, "video/mp4", aws},
        {"GET", "store.test", "dir/clip name.mp4", {}, {}, aws},
        {"DELETE", "store.test", "d\xC3\xA9j\xC3\xA0 vu/\xE6\x97\xA5\xE6\x9C\xAC.mp4", {}, {}, r2},
        {"GET", "store.test", "a+b~c%d.mp4", {{"x y", "1+1=2"}, {"a", "~"}}, {}, aws},
        {"GET", "store.test", "it's (1)!*.mp4", {}, {}, r2},
    };
    const auto time = amz_timestamps_at(1714558830);
    nlohmann::json input = nlohmann::json::array();
    std::vector<std::string> ours, presigned;
    for (const auto& c : cases) {
        SigningInput in;
        in.method = c.method;
        in.host = c.host;
        in.canonical_uri = "/clips" + (c.key.empty() ? "" : "/" + uri_encode(c.key, false));
        in.query = canonical_query(c.pairs);
        in.payload_hash = c.method == "PUT" ? sha256_hex("body") : std::string(empty_payload_sha256);
        in.content_type = c.content_type;
        ours.push_back(sign_at(in, c.creds, time).authorization);

        nlohmann::json query = nlohmann::json::object();
        for (const auto& [n, v] : c.pairs) query[n] = v;
        nlohmann::json headers = {{"host", c.host}, {"x-amz-content-sha256", in.payload_hash}};
        if (c.content_type) headers["content-type"] = *c.content_type;
        input.push_back({{"method", c.method},
                         {"host", c.host},
                         {"path", in.canonical_uri},
                         {"query", query},
                         {"headers", headers},
                         {"region", c.creds.region},
                         {"accessKeyId", c.creds.access_key_id},
                         {"secretAccessKey", c.creds.secret_access_key},
                         {"amzDate", time.amz_date}});
        if (c.method == "GET") {
            const std::string url = presign_get_at(c.host, in.canonical_uri, c.creds, time, 3600);
            presigned.push_back(url.substr(url.rfind("X-Amz-Signature=") + 16));
            input.push_back({{"presign", true},
                             {"host", c.host},
                             {"path", in.canonical_uri},
                             {"region", c.creds.region},
                             {"accessKeyId", c.creds.access_key_id},
                             {"secretAccessKey", c.creds.secret_access_key},
                             {"amzDate", time.amz_date},
                             {"expires", 3600}});
        }
    }

    Command node{"node",
                 {(std::filesystem::path(BRIVET_SOURCE_DIR) / "tests/cloud/peers/sigv4_check.js").string()},
                 {},
                 {{"NODE_PATH", testing::node_modules_dir().string()}}};
    auto out = run_process(node, input.dump());
    ASSERT_TRUE(out && out->status.success()) << (out ? out->err : out.error().chained());
    auto reference = nlohmann::json::parse(out->out);
    ASSERT_EQ(reference.size(), input.size());
    std::size_t signed_i = 0, presigned_i = 0;
    for (const auto& r : reference) {
        if (r.contains("authorization")) {
            EXPECT_EQ(r["authorization"], ours[signed_i]) << input[signed_i + presigned_i].dump();
            ++signed_i;
        } else {
            EXPECT_EQ(r["query"]["X-Amz-Signature"], presigned[presigned_i]);
            ++presigned_i;
        }
    }
    EXPECT_EQ(signed_i, cases.size());
}

}  // namespace
}  // namespace brivet::cloud
