// The connection rules of the loopback servers: who gets a slot, how long a
// connection may take to send its request or to take its answer, and how a
// request is gathered from its pieces.
#include "platform/linux/loopback_connections.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/linux/loopback_http.hpp"
#include "support/loopback_client.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using testing::closed_by_server;
using testing::connect_to;
using testing::idle_connections;
using testing::read_to_end;
using testing::round_trip;
using testing::status_of;
using testing::still_open;

// The smallest whole request: request line, Host header and the blank line that ends the head,
// with no body.
const std::string kRequest = "GET /x HTTP/1.1\r\nHost: here\r\n\r\n";

// A server on a free loopback port whose answers `serve` writes; it lives as
// long as the test process.
std::uint16_t start_server(LoopbackLimits limits, ServeRequest serve) {
    // Port 0 lets the kernel choose a free port. A result of 0 means the server did not start,
    // which every test checks.
    auto socket = listen_on_loopback(0);
    if (!socket) return 0;
    const std::uint16_t port = socket->port;
    // The descriptor is released from its UniqueFd so that it is not closed when `socket` goes out
    // of scope while the server still uses it.
    const int fd = socket->fd.release();
    serve_loopback_connections(fd, limits, std::move(serve));
    return port;
}

// The answer echoes the path, so a test can tell which request was served.
void answer_ok(int fd, const HttpRequest& request) { send_plain(fd, 200, "OK", "saw " + request.path); }

TEST(LoopbackConnections, ConnectionsThatSendNothingGiveWayOldestFirstToOneThatDoes) {
    LoopbackLimits limits;
    limits.most_connections = 3;
    // The long request window keeps the idle connections from timing out, so only eviction can
    // close one.
    limits.request_within = 60s;
    const auto port = start_server(limits, answer_ok);
    ASSERT_NE(port, 0);
    auto idle = idle_connections(port, 3);
    ASSERT_EQ(idle.size(), 3u);

    // A fourth connection arrives with a request while all three slots are idle: only the oldest
    // idle one, idle[0], is closed to make room.
    auto answer = round_trip(port, kRequest);
    EXPECT_EQ(status_of(answer), 200) << answer;
    EXPECT_NE(answer.find("saw /x"), std::string::npos) << answer;
    EXPECT_TRUE(closed_by_server(idle[0].get()));
    EXPECT_TRUE(still_open(idle[1].get()));
    EXPECT_TRUE(still_open(idle[2].get()));
}

TEST(LoopbackConnections, WhenEverySlotIsBeingAnsweredANewConnectionIsRefusedAtOnce) {
    LoopbackLimits limits;
    limits.most_connections = 2;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    // The handler counts its start and then blocks until release is set, so each request it takes
    // holds its slot.
    const auto port = start_server(limits, [&](int fd, const HttpRequest& request) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        answer_ok(fd, request);
    });
    ASSERT_NE(port, 0);
    std::vector<UniqueFd> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(connect_to(port));
        ASSERT_TRUE(held.back());
        ::send(held.back().get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    }
    {
        std::unique_lock lock(mutex);
        // Both handlers have to be running before the third connection comes. A slot whose
        // connection has not yet been answered could be evicted for it instead of the connection
        // being refused.
        changed.wait(lock, [&] { return started == 2; });
    }
    auto refused = round_trip(port, kRequest);
    EXPECT_EQ(status_of(refused), 503) << refused;
    {
        std::lock_guard lock(mutex);
        // release is set under the mutex and the notify follows, so a handler waiting on the
        // condition sees the change.
        release = true;
    }
    changed.notify_all();
    for (auto& fd : held) EXPECT_EQ(status_of(read_to_end(fd.get())), 200);
    // The slots are free again.
    EXPECT_EQ(status_of(round_trip(port, kRequest)), 200);
}

TEST(LoopbackConnections, AConnectionIsClosedWhenItsRequestIsNotWholeInTime) {
    LoopbackLimits limits;
    limits.request_within = 300ms;
    // A 16-byte body limit lets the 5-byte body through, so only the deadline can end these
    // connections.
    limits.max_body = 16;
    std::atomic<int> served = 0;
    const auto port = start_server(limits, [&](int fd, const HttpRequest& request) {
        ++served;
        answer_ok(fd, request);
    });
    ASSERT_NE(port, 0);
    struct Case {
        std::string what;
        std::string sent;
    };
    for (const Case& c : std::vector<Case>{
             {"nothing", ""},
             {"half a head", "GET /x HTTP/1.1\r\nHost: he"},
             {"a head without its body", "POST /x HTTP/1.1\r\nHost: here\r\nContent-Length: 5\r\n\r\nab"},
         }) {
        UniqueFd fd = connect_to(port);
        ASSERT_TRUE(fd) << c.what;
        ::send(fd.get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
        // The server closes each connection after 300ms without writing anything, so reading to
        // the end yields an empty string.
        EXPECT_EQ(read_to_end(fd.get()), "") << c.what;
    }
    // None of the partial requests reached the handler.
    EXPECT_EQ(served.load(), 0);
    // The same body sent whole is taken.
    auto whole = round_trip(port, "POST /x HTTP/1.1\r\nHost: here\r\nContent-Length: 5\r\n\r\nabcde");
    EXPECT_EQ(status_of(whole), 200) << whole;
}

TEST(LoopbackConnections, AnAnswerEndsWhenThePeerStopsTakingIt) {
    LoopbackLimits limits;
    // 64u << 20 is 67,108,864 bytes. Because the client reads none of it, send_all stops once
    // sending stalls for 300ms and returns false.
    limits.send_stall = 300ms;
    std::promise<bool> sent;
    const auto port = start_server(limits, [&](int fd, const HttpRequest&) {
        // Far more than the socket buffers hold.
        sent.set_value(send_all(fd, std::string(64u << 20, 'x')));
    });
    ASSERT_NE(port, 0);
    UniqueFd reader = connect_to(port);
    ASSERT_TRUE(reader);
    ::send(reader.get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    // Nothing is read on this side: the send gives up instead of waiting forever.
    EXPECT_FALSE(sent.get_future().get());
}

TEST(LoopbackConnections, ARequestIsTheSameWhateverPiecesItArrivesIn) {
    const std::string whole =
        "POST /t/abc/invoke?window=main HTTP/1.1\r\nHost: 127.0.0.1:9\r\nX-Spaced:  v  \r\n"
        "Content-Length: 5\r\n\r\nhello";
    // The request is fed whole, then in 1-, 3- and 7-byte pieces. With 7, the last piece is
    // shorter than the others because substr clips it.
    for (std::size_t piece : {whole.size(), std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        SCOPED_TRACE(piece);
        // The 16 is the body limit: a Content-Length of 17 is refused in the next test.
        HttpRequestReader reader(16);
        auto state = HttpRequestReader::State::incomplete;
        for (std::size_t at = 0; at < whole.size(); at += piece) {
            // Completion may only come with the final piece; an earlier complete would fail here.
            ASSERT_EQ(state, HttpRequestReader::State::incomplete) << at;
            state = reader.add(std::string_view(whole).substr(at, piece));
        }
        ASSERT_EQ(state, HttpRequestReader::State::complete);
        const HttpRequest r = reader.take();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/t/abc/invoke");
        EXPECT_EQ(r.query, "window=main");
        // Header names are stored in lower case, and values lose their surrounding spaces: "  v  "
        // becomes "v".
        EXPECT_EQ(r.headers.at("host"), "127.0.0.1:9");
        EXPECT_EQ(r.headers.at("x-spaced"), "v");
        EXPECT_EQ(r.body, "hello");
    }
}

TEST(LoopbackConnections, RequestsTheReaderRefuses) {
    using State = HttpRequestReader::State;
    struct Case {
        std::string what;
        std::string bytes;
        State state;
    };
    // Header names repeat without regard to case (Host, then host). The over-limit Content-Length
    // is refused from the head alone, before any body arrives. A head with no end is refused once
    // it grows to 70000 bytes.
    for (const Case& c : std::vector<Case>{
             {"a header twice", "GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", State::repeated_header},
             {"a body over the limit", "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n", State::invalid},
             {"no request line", "GET\r\n\r\n", State::invalid},
             {"a head that never ends", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a'), State::invalid},
         }) {
        HttpRequestReader reader(16);
        EXPECT_EQ(reader.add(c.bytes), c.state) << c.what;
    }
}

}  // namespace
}  // namespace brivet
