// The loopback media server the window's video element plays from: it answers
// only its own token, Host and the program's pages, only reads, and serves the
// asset scope's files with byte ranges.
#include "platform/linux/media_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/unique_fd.hpp"
#include "shell/asset_scope.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

// Sends a raw request to 127.0.0.1:port and answers everything the server sent back.
std::string round_trip(std::uint16_t port, const std::string& request) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return "no connection";
    ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd.get(), buf, sizeof(buf), 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

int status_of(const std::string& response) {
    return response.size() > 12 ? std::stoi(response.substr(9, 3)) : 0;
}

std::string body_of(const std::string& response) {
    auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
}

struct Served {
    ScratchDir dir;
    fs::path clip;
    std::unique_ptr<MediaServer> server;
    std::uint16_t port = 0;
    std::string token;
};

void start(Served& s) {
    fs::create_directories(s.dir / "Videos");
    s.clip = s.dir / "Videos" / "my clip.mp4";
    std::ofstream(s.clip) << "0123456789abcdefghij";
    std::ofstream(s.dir / "secret.txt") << "keys";
    AssetScope scope{{}, {s.dir / "Videos"}, s.dir / "home"};
    PageSource pages;
    pages.asset_file = [scope](std::string_view encoded) { return asset_file_for(encoded, scope); };
    auto server = start_media_server(pages);
    ASSERT_TRUE(server) << server.error().chained();
    s.server = std::move(*server);
    std::smatch m;
    const std::string base = s.server->base();
    ASSERT_TRUE(std::regex_match(base, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/([0-9a-f]{32}))"))) << base;
    s.port = static_cast<std::uint16_t>(std::stoi(m[1]));
    s.token = m[2];
}

std::string get(const Served& s, const std::string& method, const std::string& path,
                const std::string& extra_headers = "", const std::string& host = "") {
    const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(s.port) : host;
    return round_trip(s.port, method + " " + path + " HTTP/1.1\r\nHost: " + h + "\r\n" + extra_headers + "\r\n");
}

TEST(MediaServer, ServesScopedFilesWithRangesToItsOwnToken) {
    Served s;
    start(s);
    const std::string path = "/" + s.token + percent_encode_path(s.clip.string());

    auto whole = get(s, "GET", path);
    EXPECT_EQ(status_of(whole), 200) << whole;
    EXPECT_EQ(body_of(whole), "0123456789abcdefghij");
    EXPECT_NE(whole.find("Content-Type: video/mp4"), std::string::npos) << whole;
    EXPECT_NE(whole.find("Accept-Ranges: bytes"), std::string::npos) << whole;

    auto part = get(s, "GET", path, "Range: bytes=15-\r\nOrigin: brivet://app\r\n");
    EXPECT_EQ(status_of(part), 206) << part;
    EXPECT_EQ(body_of(part), "fghij");
    EXPECT_NE(part.find("Content-Range: bytes 15-19/20"), std::string::npos) << part;

    auto head = get(s, "HEAD", path);
    EXPECT_EQ(status_of(head), 200) << head;
    EXPECT_NE(head.find("Content-Length: 20"), std::string::npos) << head;
    EXPECT_EQ(body_of(head), "");
}

TEST(MediaServer, RefusesOtherTokensHostsOriginsMethodsAndFilesOutsideTheScope) {
    Served s;
    start(s);
    const std::string encoded = percent_encode_path(s.clip.string());
    const std::string path = "/" + s.token + encoded;
    std::string other_token = s.token;
    other_token[0] = other_token[0] == 'a' ? 'b' : 'a';

    struct Case {
        std::string what;
        std::string response;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"no token", get(s, "GET", encoded), 404},
             {"another token", get(s, "GET", "/" + other_token + encoded), 404},
             {"a shorter token", get(s, "GET", "/" + s.token.substr(1) + encoded), 404},
             {"a foreign Host", get(s, "GET", path, "", "evil.example:80"), 403},
             {"localhost for the bound address", get(s, "GET", path, "", "localhost:" + std::to_string(s.port)), 403},
             {"a web page's Origin", get(s, "GET", path, "Origin: http://evil.example\r\n"), 403},
             {"a write", get(s, "POST", path, "Content-Length: 0\r\n"), 405},
             {"a file outside the scope", get(s, "GET", "/" + s.token + percent_encode_path((s.dir / "secret.txt").string())), 403},
             {"a climb out of the scope", get(s, "GET", path + "/../../secret.txt"), 403},
         }) {
        EXPECT_EQ(status_of(c.response), c.status) << c.what << ":\n" << c.response;
        EXPECT_EQ(c.response.find("keys"), std::string::npos) << c.what;
        EXPECT_EQ(c.response.find("0123456789"), std::string::npos) << c.what;
    }
}

TEST(MediaServer, EachStartDrawsItsOwnToken) {
    Served a;
    Served b;
    start(a);
    start(b);
    EXPECT_NE(a.token, b.token);
    EXPECT_NE(a.port, b.port);
}

}  // namespace
}  // namespace brivet
