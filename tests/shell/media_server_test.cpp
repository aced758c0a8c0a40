// The loopback media server the window's video element plays from: it answers
// only its own token, Host and the program's pages, only reads, and serves the
// asset scope's files with byte ranges.
#include "platform/linux/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "base/unique_fd.hpp"
#include "platform/linux/loopback_http.hpp"
#include "shell/asset_scope.hpp"
#include "support/loopback_client.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::body_of;
using testing::closed_by_server;
using testing::connect_to;
using testing::idle_connections;
using testing::read_to_end;
using testing::round_trip;
using testing::ScratchDir;
using testing::status_of;
using testing::still_open;

// One media server together with its scratch tree, plus the port and token parsed from its base
// URL.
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
    // The clip is 20 bytes, so every range has known contents: bytes 15 to the end are "fghij".
    std::ofstream(s.clip) << "0123456789abcdefghij";
    // Every file that must not be served holds "keys", so any leak shows up as that text in a
    // response.
    std::ofstream(s.dir / "secret.txt") << "keys";
    // Files beside the clip that are no videos: never served.
    fs::create_directories(s.dir / "Videos" / ".dulo");
    std::ofstream(s.dir / "Videos" / "private.txt") << "keys";
    std::ofstream(s.dir / "Videos" / ".dulo" / "my clip.json") << "keys";
    std::ofstream(s.dir / "Videos" / "my clip.jpg") << "keys";
    // Only the Videos folder is listed in the scope; secret.txt sits one level above it.
    AssetScope scope{{}, {s.dir / "Videos"}, s.dir / "home"};
    platform::PageSource pages;
    // The scope is captured by value, so asset_file stays usable after start returns.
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
    // By default the Host header is the exact bound address and port. Tests pass other hosts to
    // check refusals.
    const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(s.port) : host;
    // Each extra header has to end in \r\n, because the final \r\n alone closes the head.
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

    // HEAD reports the full length but sends no body.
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
    // Flipping the first character gives a token of the same length that differs in exactly one
    // place.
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
             {"a file outside the scope",
              get(s, "GET", "/" + s.token + percent_encode_path((s.dir / "secret.txt").string())), 403},
             {"a climb out of the scope", get(s, "GET", path + "/../../secret.txt"), 403},
             {"a text file beside the clips",
              get(s, "GET", "/" + s.token + percent_encode_path((s.dir / "Videos/private.txt").string())), 403},
             {"a side file of a clip",
              get(s, "GET", "/" + s.token + percent_encode_path((s.dir / "Videos/.dulo/my clip.json").string())), 403},
             {"a picture beside the clips",
              get(s, "GET", "/" + s.token + percent_encode_path((s.dir / "Videos/my clip.jpg").string())), 403},
             // Given twice, a header is not left to whichever copy wins.
             {"Host twice", get(s, "GET", path, "Host: evil.example:80\r\n"), 400},
             {"Host twice, the foreign one first",
              round_trip(s.port, "GET " + path + " HTTP/1.1\r\nHost: evil.example:80\r\nHost: 127.0.0.1:" +
                                     std::to_string(s.port) + "\r\n\r\n"),
              400},
             {"Origin twice", get(s, "GET", path, "Origin: http://evil.example\r\nOrigin: brivet://app\r\n"), 400},
             {"Range twice", get(s, "GET", path, "Range: bytes=0-1\r\nrange: bytes=2-3\r\n"), 400},
         }) {
        // Each refusal must also carry neither the secret text nor any bytes of the clip.
        EXPECT_EQ(status_of(c.response), c.status) << c.what << ":\n" << c.response;
        EXPECT_EQ(c.response.find("keys"), std::string::npos) << c.what;
        EXPECT_EQ(c.response.find("0123456789"), std::string::npos) << c.what;
    }
}

TEST(MediaServer, ServesOverlappingRangesOnce) {
    Served s;
    start(s);
    const std::string path = "/" + s.token + percent_encode_path(s.clip.string());
    std::string ranges = "Range: bytes=";
    // 2000 copies of the whole-file range, each followed by a comma. Because they all overlap, the
    // answer is one 20-byte 206 body, not 2000 parts.
    for (int i = 0; i < 2000; ++i) ranges += "0-19,";
    auto r = get(s, "GET", path, ranges + "\r\n");
    EXPECT_EQ(status_of(r), 206) << r.substr(0, 300);
    EXPECT_NE(r.find("Content-Length: 20\r\n"), std::string::npos) << r.substr(0, 300);
    EXPECT_EQ(body_of(r), "0123456789abcdefghij");
}

// The threads of this process.
std::size_t thread_count() {
    std::size_t n = 0;
    // Each entry in /proc/self/task is one thread of this process.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(MediaServer, APlayersRequestIsAnsweredThroughAFloodOfConnectionsThatSendNothing) {
    Served s;
    start(s);
    const std::string path = "/" + s.token + percent_encode_path(s.clip.string());
    const std::size_t threads_before = thread_count();
    // Connections that never send a request: no token needed to open them.
    auto idle = idle_connections(s.port, 400);
    ASSERT_EQ(idle.size(), 400u);
    // Waiting for a request takes no thread.
    EXPECT_LE(thread_count(), threads_before);

    auto whole = get(s, "GET", path);
    EXPECT_EQ(status_of(whole), 200) << whole;
    EXPECT_EQ(body_of(whole), "0123456789abcdefghij");
    // The oldest gave way; the newest still wait for their request.
    EXPECT_TRUE(closed_by_server(idle.front().get()));
    EXPECT_TRUE(still_open(idle.back().get()));
}

TEST(MediaServer, KeepsAcceptingAfterRunningOutOfDescriptors) {
    Served s;
    start(s);
    const std::string path = "/" + s.token + percent_encode_path(s.clip.string());
    // The client socket is made before the limit drops. Its 60-second receive timeout bounds the
    // read_to_end further down.
    UniqueFd waiting(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(waiting);
    timeval patience{60, 0};
    ::setsockopt(waiting.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // No descriptor is left: the lowest free number becomes the limit.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // open returns the lowest free descriptor number. If that is 7, descriptors 0 to 6 are all in
    // use, and a soft limit of 7 leaves no number for any new descriptor.
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The connection completes in the kernel; the server's accept fails.
    const int connected = ::connect(waiting.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The limit is restored before the connect result is asserted, so a failure cannot leave the
    // process without descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_EQ(connected, 0) << std::strerror(errno);

    // Descriptors are free again: the waiting connection and new ones are served.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
    ::send(waiting.get(), request.data(), request.size(), MSG_NOSIGNAL);
    // The connection that was waiting is answered once descriptors are free, so the server has
    // gone on accepting after the failure.
    auto late = read_to_end(waiting.get());
    EXPECT_EQ(status_of(late), 200) << late;
    auto next = get(s, "GET", path);
    EXPECT_EQ(status_of(next), 200) << next;
}

TEST(MediaServer, EachStartDrawsItsOwnToken) {
    Served a;
    Served b;
    start(a);
    start(b);
    EXPECT_NE(a.token, b.token);
    // Two servers in one process each draw their own token and bind their own port.
    EXPECT_NE(a.port, b.port);
}

}  // namespace
}  // namespace brivet
