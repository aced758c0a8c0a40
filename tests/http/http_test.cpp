// The HTTP client against a real local HTTPS peer whose certificate comes
// from a CA made for the test.
#include "base/http.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/unique_fd.hpp"
#include "support/test_env.hpp"
#include "support/tls_peer.hpp"

namespace brivet::http {
namespace {

using brivet::testing::NodePeer;
using brivet::testing::ScopedEnv;
using brivet::testing::ScratchDir;
using brivet::testing::slurp;
using brivet::testing::spit;

// Each test gets a fresh PKI, a started echo peer and BRIVET_CA_BUNDLE pointing at the test CA.
// Members are destroyed in reverse order, so the environment is restored and the peer stops before
// the scratch directory goes.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server certificate names only peer.test, which the verification and mapping tests
        // rely on.
        auto made = brivet::testing::make_test_pki(dir.path(), {"peer.test"});
        ASSERT_TRUE(made);
        pki = *made;
        auto started = NodePeer::start(std::filesystem::path(BRIVET_SOURCE_DIR) / "tests/http/peers/echo_peer.js",
                                       {pki.server_cert.string(), pki.server_key.string()});
        ASSERT_TRUE(started);
        peer.emplace(std::move(*started));
        bundle.emplace("BRIVET_CA_BUNDLE", pki.ca_cert.string());
    }

    std::string url(const std::string& path) const { return fmt::format("https://127.0.0.1:{}{}", peer->port(), path); }

    // Sends the request, expects status 200 and parses the body as JSON. On a failed send it
    // returns null JSON, so later field checks fail rather than crash.
    nlohmann::json echo(const Request& r) {
        auto resp = send(r);
        EXPECT_TRUE(resp) << resp.error().chained();
        if (!resp) return {};
        EXPECT_EQ(resp->status, 200);
        return nlohmann::json::parse(resp->body);
    }

    ScratchDir dir;
    brivet::testing::TestPki pki;
    std::optional<NodePeer> peer;
    std::optional<ScopedEnv> bundle;
    // BRIVET_CONNECT_TO is cleared so that a mapping set outside the test cannot send requests
    // elsewhere.
    ScopedEnv no_map{"BRIVET_CONNECT_TO", std::nullopt};
};

TEST_F(HttpTest, GetSendsThePathAsGivenAndReadsHeaders) {
    Request r;
    // Dot segments and percent escapes must reach the peer unchanged: nothing is normalized or
    // decoded.
    r.url = url("/echo/a/../b%2Fc%20d?x=1%2B2&y=%7E");
    r.headers = {{"X-Custom", "Value"}, {"X-Empty", ""}};
    auto resp = send(r);
    ASSERT_TRUE(resp) << resp.error().chained();
    EXPECT_EQ(resp->status, 200);
    EXPECT_EQ(resp->header("x-peer"), "Echo");
    // Header lookup ignores case.
    EXPECT_EQ(resp->header("X-PEER"), "Echo");
    EXPECT_FALSE(resp->header("x-missing"));
    auto j = nlohmann::json::parse(resp->body);
    EXPECT_EQ(j["method"], "GET");
    EXPECT_EQ(j["url"], "/echo/a/../b%2Fc%20d?x=1%2B2&y=%7E");
    EXPECT_EQ(j["headers"]["x-custom"], "Value");
    EXPECT_EQ(j["headers"]["x-empty"], "");
    EXPECT_EQ(j["headers"]["host"], fmt::format("127.0.0.1:{}", peer->port()));
}

TEST_F(HttpTest, BodiesFromMemoryAndFileCarryExactLengthAndNoAddedHeaders) {
    struct Case {
        std::string method;
        std::string body;
        bool from_file;
    };
    // The cases cover a 3 MiB body, binary bytes with a NUL and CRLF read from a file, and empty
    // bodies.
    const std::vector<Case> cases = {
        {"PUT", "hello body", false},
        {"POST", std::string(3 * 1024 * 1024, 'z'), false},
        {"PUT", std::string("bin\0ary\r\n", 9), true},
        {"POST", "", false},
        {"DELETE", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.body.size()));
        Request r;
        r.method = c.method;
        r.url = url("/echo");
        if (c.from_file) {
            spit(dir / "body.bin", c.body);
            r.body_file = dir / "body.bin";
        } else {
            r.body = c.body;
        }
        auto j = echo(r);
        EXPECT_EQ(j["method"], c.method);
        EXPECT_EQ(j["body"].get<std::string>().size(), c.body.size());
        EXPECT_TRUE(j["body"].get<std::string>() == c.body);
        EXPECT_FALSE(j["headers"].contains("content-type"));
        EXPECT_FALSE(j["headers"].contains("expect"));
        EXPECT_FALSE(j["headers"].contains("transfer-encoding"));
        // DELETE with no body is not checked for content-length either way.
        if (c.method != "DELETE") {
            EXPECT_EQ(j["headers"]["content-length"], std::to_string(c.body.size()));
        }
    }
}

TEST_F(HttpTest, SuccessfulBodyGoesToTheFileAndAFailureBodyStaysInMemory) {
    const auto out_path = dir / "out.bin";
    // O_EXCL ensures the file is new, so its contents afterwards come from this test only.
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    Request r;
    r.url = url("/big/100000");
    r.output_fd = fd;
    auto ok = send(r);
    ASSERT_TRUE(ok) << ok.error().chained();
    // The successful body is written to the file descriptor, not kept in memory.
    EXPECT_TRUE(ok->body.empty());
    r.url = url("/status/404");
    // The same descriptor is still set. The 404 body must stay in memory and must not be appended
    // to the file, which keeps exactly the first 100000 bytes.
    auto missing = send(r);
    ::close(fd);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "status 404");
    EXPECT_EQ(slurp(out_path), std::string(100000, 'x'));
}

TEST_F(HttpTest, RedirectsAreNotFollowedAndOnlyTwoHundredsSucceedWhenAsked) {
    Request r;
    r.url = url("/status/302");
    auto plain = send(r);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 302);
    EXPECT_EQ(plain->header("location"), "/echo/redirected");

    // send_expect_success refuses redirects and error statuses, naming only the host.
    for (int status : {302, 404, 500}) {
        r.url = url(fmt::format("/status/{}", status));
        auto strict = send_expect_success(r);
        ASSERT_FALSE(strict);
        EXPECT_EQ(strict.error().chained(), fmt::format("127.0.0.1 answered HTTP {}", status));
    }
    r.url = url("/status/204");
    // Any 2xx is a success, not just 200.
    auto no_content = send_expect_success(r);
    ASSERT_TRUE(no_content);
    EXPECT_EQ(no_content->status, 204);
}

TEST_F(HttpTest, SizeLimitAndTimeOutEndTheTransfer) {
    Request r;
    r.url = url("/big/2000");
    r.max_bytes = 1000;
    auto big = send(r);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().chained(), "the answer from 127.0.0.1 is larger than 1000 bytes");
    EXPECT_TRUE(is_size_limit_error(big.error()));

    // The limit is inclusive: a body of exactly max_bytes fits.
    r.url = url("/big/1000");
    auto fits = send(r);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->body.size(), 1000u);

    r.url = url("/stall");
    r.timeout = std::chrono::milliseconds(300);
    auto stalled = send(r);
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().chained().starts_with("request to 127.0.0.1 failed: ")) << stalled.error().chained();
}

TEST_F(HttpTest, TheStallRuleCoversTheTransferNotTheWaitForTheAnswer) {
    // The peer reads the whole body at once and confirms it only after a
    // pause three times the stall limit: the upload succeeds.
    Request slow;
    slow.method = "PUT";
    slow.url = url("/slow-answer/3000");
    slow.body = std::string(4 * 1024 * 1024, 'b');
    slow.stall_after = std::chrono::seconds(1);
    auto stored = send(slow);
    ASSERT_TRUE(stored) << stored.error().chained();
    // 4194304 is the 4 MiB body size the peer reports.
    EXPECT_EQ(stored->body, "stored 4194304");

    // The wait for the answer has a limit of its own.
    slow.answer_within = std::chrono::seconds(1);
    slow.stall_after = std::chrono::seconds(30);
    auto unanswered = send(slow);
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().chained(), "request to 127.0.0.1 failed: no answer within 1 s of sending the request");

    // A peer that stops taking the body stalls the transfer.
    Request stuck;
    stuck.method = "PUT";
    stuck.url = url("/stop-reading");
    // A body much larger than one read, so the transfer stops moving while the peer is not
    // reading.
    stuck.body = std::string(32 * 1024 * 1024, 's');
    stuck.stall_after = std::chrono::seconds(1);
    auto stalled = send(stuck);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().chained(), "request to 127.0.0.1 failed: nothing moved for 1 s");
}

TEST_F(HttpTest, ARequestWithoutABodyWaitsForItsAnswerUnderTheStallRule) {
    // The peer takes the request and never answers. Without a body there is
    // nothing for it to work on: the wait is a stall, not the long wait an
    // upload's confirmation is allowed.
    for (const std::string method : {"GET", "HEAD", "DELETE", "POST"}) {
        SCOPED_TRACE(method);
        Request r;
        r.method = method;
        r.url = url("/stall");
        r.stall_after = std::chrono::seconds(1);
        // answer_within is set generously to show it does not apply when there is no body. The 1 s
        // stall ends the request first.
        r.answer_within = std::chrono::seconds(20);
        auto unanswered = send(r);
        ASSERT_FALSE(unanswered);
        EXPECT_EQ(unanswered.error().chained(), "request to 127.0.0.1 failed: nothing moved for 1 s");
    }
}

TEST_F(HttpTest, PeersAreVerified) {
    Request r;
    r.url = url("/echo");
    {
        // Without the test CA the peer's certificate is unknown.
        ScopedEnv system_cas("BRIVET_CA_BUNDLE", std::nullopt);
        ScopedEnv no_curl_ca("CURL_CA_BUNDLE", std::nullopt);
        auto untrusted = send(r);
        ASSERT_FALSE(untrusted);
        EXPECT_TRUE(untrusted.error().chained().starts_with("request to 127.0.0.1 failed: "));
    }
    // A name the certificate does not carry.
    ScopedEnv map("BRIVET_CONNECT_TO", fmt::format("wrong.test:443:127.0.0.1:{}", peer->port()));
    r.url = "https://wrong.test/echo";
    auto mismatch = send(r);
    ASSERT_FALSE(mismatch);
    EXPECT_TRUE(mismatch.error().chained().starts_with("request to wrong.test failed: "));
}

TEST_F(HttpTest, ConnectToMapsAFixedHostToTheLocalPeer) {
    // The entries are separated by semicolons, and a trailing one is accepted. The first entry,
    // for other.test, is never used.
    ScopedEnv map("BRIVET_CONNECT_TO",
                  fmt::format("other.test:443:127.0.0.1:1; peer.test:443:127.0.0.1:{};", peer->port()));
    Request r;
    r.url = "https://peer.test/echo/mapped";
    auto j = echo(r);
    EXPECT_EQ(j["url"], "/echo/mapped");
    // The Host header carries the mapped name without a port, since 443 is the default for https.
    EXPECT_EQ(j["headers"]["host"], "peer.test");
}

TEST_F(HttpTest, ProgressIsReportedAndCanCancel) {
    spit(dir / "up.bin", std::string(512 * 1024, 'u'));
    Request r;
    r.method = "PUT";
    r.url = url("/echo");
    r.body_file = dir / "up.bin";
    std::uint64_t last_done = 0, total = 0;
    r.progress = [&](const Progress& p) {
        last_done = p.upload_done;
        total = p.upload_total;
        return true;
    };
    ASSERT_TRUE(send(r));
    // Both the total and the final done count equal the file size, 512 × 1024 = 524288.
    EXPECT_EQ(total, 512u * 1024u);
    EXPECT_EQ(last_done, 512u * 1024u);

    // Returning false from the progress callback cancels the transfer.
    r.progress = [](const Progress&) { return false; };
    auto cancelled = send(r);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().chained(), "the transfer with 127.0.0.1 was cancelled");
}

TEST_F(HttpTest, ErrorsNameTheHostButNeverThePathOrQuery) {
    Request r;
    // The path and query carry secret-looking text that must not appear in any error.
    r.url = fmt::format("https://127.0.0.1:{}/api/webhooks/1/SECRET-TOKEN?X-Amz-Signature=SECRETSIG", peer->port());
    r.max_bytes = 1;
    r.body_file = dir / "missing-file";
    auto missing_file = send(r);
    ASSERT_FALSE(missing_file);
    // The unreadable body file is named by its own path, not by the URL.
    EXPECT_EQ(missing_file.error().outermost(), "could not read " + (dir / "missing-file").string());

    r.body_file.reset();
    // A bundle path that does not exist makes the send fail, and the error text is then searched
    // for the secret.
    ScopedEnv untrusted("BRIVET_CA_BUNDLE", (dir / "missing-ca.pem").string());
    auto failed = send(r);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().chained().find("SECRET"), std::string::npos) << failed.error().chained();
}

// Callers tell the failures of send() apart by their kind, whatever context
// was added on the way up; each predicate answers for its own failure only.
TEST_F(HttpTest, FailuresCarryTheirKind) {
    // Writes to /dev/full fail with ENOSPC, which produces the write_failed case.
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full) << "no /dev/full to write the download to";
    struct Case {
        const char* name;
        Request request;
        ErrorKind kind;
        const char* outermost;
    };
    auto request = [&](std::string path, auto&& adjust) {
        Request r;
        r.url = url(path);
        adjust(r);
        return r;
    };
    const Case cases[] = {
        {"size limit", request("/big/2000", [](Request& r) { r.max_bytes = 1000; }), ErrorKind::too_large,
         "the answer from 127.0.0.1 is larger than 1000 bytes"},
        {"output write", request("/big/2000", [&](Request& r) { r.output_fd = full.get(); }), ErrorKind::write_failed,
         "could not write the download"},
        {"cut off", request("/cut-off", [](Request&) {}), ErrorKind::incomplete, "the answer from 127.0.0.1 broke off"},
        {"body file", request("/echo", [&](Request& r) { r.body_file = dir / "missing"; }), ErrorKind::not_found,
         nullptr},
        {"cancelled", request("/big/2000", [](Request& r) { r.progress = [](const Progress&) { return false; }; }),
         ErrorKind::cancelled, "the transfer with 127.0.0.1 was cancelled"},
        {"stalled", request("/stall", [](Request& r) { r.stall_after = std::chrono::seconds(1); }),
         ErrorKind::timed_out, "request to 127.0.0.1 failed: nothing moved for 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = send(c.request);
        ASSERT_FALSE(r);
        // Context is added on top to show that kind() and the predicates still see through it.
        const Error e = r.error().context("the caller's own words");
        EXPECT_EQ(e.kind(), c.kind) << e.chained();
        // A null outermost, as in the body file case, skips the message check.
        if (c.outermost) {
            EXPECT_EQ(r.error().outermost(), c.outermost);
        }
        // Each predicate must be true only for its own kind, so the five other cases check that it
        // stays false.
        EXPECT_EQ(is_size_limit_error(e), c.kind == ErrorKind::too_large);
        EXPECT_EQ(is_output_write_error(e), c.kind == ErrorKind::write_failed);
        EXPECT_EQ(is_body_read_error(e), c.kind == ErrorKind::incomplete);
        if (c.kind == ErrorKind::write_failed) {
            // The OS error stays under it, for the caller's own words.
            EXPECT_EQ(e.os_code(), ENOSPC);
            EXPECT_EQ(r.error().chained(), "could not write the download: No space left on device");
        }
    }

    Request refused;
    refused.url = url("/status/404");
    // A refused status from send_expect_success is a peer_error, kept apart from transport
    // failures.
    auto strict = send_expect_success(refused);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().kind(), ErrorKind::peer_error);
}

TEST(HttpText, HostOfUrl) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://bucket.example.com/key?x=1", "bucket.example.com"},
        {"http://127.0.0.1:4568/b/k", "127.0.0.1"},
        {"https://user:pw@host.test:8443", "host.test"},
        {"https://[::1]:443/x", "[::1]"},
        {"https://discord.com/api/webhooks/1/tok", "discord.com"},
        {"not a url", ""},
    };
    // The scheme, user info, port and path are dropped. IPv6 keeps its brackets, and a string that
    // is not a URL gives an empty host.
    for (const auto& [u, host] : cases) EXPECT_EQ(url_host(u), host) << u;
}

TEST(HttpText, PercentEncoding) {
    // Space, plus and slash are escaped, and tilde is kept. The second argument leaves slashes
    // unescaped.
    EXPECT_EQ(percent_encode("a b+c~d/e"), "a%20b%2Bc~d%2Fe");
    EXPECT_EQ(percent_encode("a b+c~d/e", true), "a%20b%2Bc~d/e");
    // Each UTF-8 byte is escaped on its own, in uppercase hex, and an asterisk is escaped too.
    EXPECT_EQ(percent_encode("\xC3\xA9*"), "%C3%A9%2A");
    EXPECT_EQ(percent_encode(""), "");
}

}  // namespace
}  // namespace brivet::http
