#include "platform/linux/loopback_http.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"

namespace brivet {

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a peer that has gone
// away show as an error return rather than a SIGPIPE. A zero or negative count ends the loop with
// false, and an empty view gives true without any call.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Receives what is there before `deadline`; 0 when the peer closed or the
// time ran out, -1 on an error.
ssize_t recv_before(int fd, char* buf, std::size_t size, Clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on every pass, so a poll that times out or is interrupted
        // just goes round again and the total wait never passes the deadline; with the 5 s request
        // time the first poll waits about 5000 ms, and no single poll waits more than 60 s.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        // EINTR from poll, like a timeout (ready == 0), goes round again; any other poll error
        // gives -1.
        if (ready < 0 && errno != EINTR) return -1;
        if (ready <= 0) continue;
        ssize_t n = ::recv(fd, buf, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

}  // namespace

std::optional<HttpRequest> read_http_request(int fd, std::size_t max_body) {
    const auto deadline = Clock::now() + kRequestReadTime;
    std::string data;
    char buf[8192];
    std::size_t head_end = std::string::npos;
    // The head is complete at the first blank line. The size check comes before each read, so data
    // can reach 65536 bytes plus one 8 KiB read before the request is refused.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > 65536) return std::nullopt;
        ssize_t n = recv_before(fd, buf, sizeof(buf), deadline);
        if (n <= 0) return std::nullopt;
        data.append(buf, static_cast<std::size_t>(n));
    }
    HttpRequest r;
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /a?b=1 HTTP/1.1" the spaces fall at 3 and 10, giving method "GET", target "/a?b=1",
    // path "/a" and query "b=1". A request line with fewer than two spaces gives no request.
    auto sp1 = first.find(' ');
    auto sp2 = sp1 == std::string::npos ? std::string::npos : first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return std::nullopt;
    r.method = first.substr(0, sp1);
    std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);
    // Header lines start after the request line's CRLF. A head made of a request line alone leaves
    // pos at head.size(), so no headers are read.
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        auto colon = line.find(':');
        // Lines without a colon are skipped. Names are lower-cased so that lookups such as "host"
        // match any spelling the client used.
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        // A value made only of blanks has no non-blank character, so erasing up to npos leaves it
        // empty.
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        // A header given twice would leave the checks of Host, Origin or the
        // length to whichever copy a reader picks: such a request is refused.
        if (!r.headers.emplace(std::move(name), std::move(value)).second) {
            send_plain(fd, 400, "Bad Request", "a header is repeated");
            return std::nullopt;
        }
    }
    // Whatever was read past the blank line already starts the body.
    r.body = data.substr(head_end + 4);
    std::size_t length = 0;
    // A missing Content-Length means length 0, and so does a value without leading digits, since
    // strtoul then answers 0.
    if (auto it = r.headers.find("content-length"); it != r.headers.end())
        length = std::strtoul(it->second.c_str(), nullptr, 10);
    // The limit is checked before any body is read; with max_body 0, any non-zero length gives no
    // request.
    if (length > max_body) return std::nullopt;
    while (r.body.size() < length) {
        ssize_t n = recv_before(fd, buf, sizeof(buf), deadline);
        if (n <= 0) return std::nullopt;
        r.body.append(buf, static_cast<std::size_t>(n));
    }
    // Drops any bytes the client sent after the declared body, and empties the body when length is
    // 0.
    r.body.resize(length);
    return r;
}

std::string http_head(int status, const std::string& reason, const std::string& type, std::uint64_t length,
                      const std::vector<std::pair<std::string, std::string>>& extra) {
    // Every answer carries Connection: close, so each connection serves exactly one request. The
    // headers in `extra` follow the fixed ones, and the final blank line ends the head.
    std::string h = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n"
        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n",
        status, reason, type, length);
    for (const auto& [k, v] : extra) h += k + ": " + v + "\r\n";
    return h + "\r\n";
}

void send_plain(int fd, int status, const std::string& reason, const std::string& body) {
    send_all(fd, http_head(status, reason, "text/plain", body.size()) + body);
}

void send_asset(int fd, const AssetAnswer& answer, bool head_only) {
    const auto& r = answer.response;
    // A head that cannot be sent ends the answer. For HEAD the head alone is sent, still carrying
    // the full Content-Length.
    if (!send_all(fd, http_head(r.status, r.reason, r.content_type, r.content_length(), r.headers))) return;
    if (head_only) return;
    char buf[65536];
    for (const auto& seg : r.body) {
        if (!seg.from_file) {
            if (!send_all(fd, seg.literal)) return;
            continue;
        }
        // File segments are copied in chunks of at most 64 KiB read at seg.offset + done, so no
        // file position is shared between readers. A pread that fails or returns 0 ends the answer
        // there, as does a failed send.
        std::uint64_t done = 0;
        while (done < seg.length) {
            auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof(buf), seg.length - done));
            ssize_t n = ::pread(answer.file.get(), buf, want, static_cast<off_t>(seg.offset + done));
            if (n <= 0) return;
            if (!send_all(fd, std::string_view(buf, static_cast<std::size_t>(n)))) return;
            done += static_cast<std::uint64_t>(n);
        }
    }
}

bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    // Every byte pair is XORed and ORed into diff, so the loop runs the full length whatever the
    // first mismatch; volatile keeps the compiler from cutting it short. Only a length mismatch
    // returns at once.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        diff = diff | static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return diff == 0;
}

std::optional<std::string> path_after_secret(const std::string& path, std::string_view prefix,
                                             std::string_view secret) {
    // With prefix "/" and secret "abc", the path "/abc/x/y.mp4" finds its slash at 4, compares
    // "abc" and answers "/x/y.mp4". "/abc" has no slash after the secret and gives nothing.
    if (!path.starts_with(prefix)) return std::nullopt;
    const std::size_t end = path.find('/', prefix.size());
    if (end == std::string::npos) return std::nullopt;
    if (!same_secret(std::string_view(path).substr(prefix.size(), end - prefix.size()), secret)) return std::nullopt;
    return path.substr(end);
}

Result<LoopbackSocket> listen_on_loopback(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail_os("could not create a loopback socket");
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        return fail_os(fmt::format("could not bind 127.0.0.1:{}", port));
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) return fail_os("could not listen on the loopback socket");
    // Reading the address back gives the port the kernel chose when `port` was 0.
    socklen_t len = sizeof(addr);
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return fail_os("could not read the loopback socket's port");
    }
    return LoopbackSocket{std::move(fd), ntohs(addr.sin_port)};
}

void accept_forever(int listen_fd, std::string_view server_name, std::function<void(int)> serve) {
    // The accept thread and every connection thread share this count, so it lives in a shared_ptr
    // that each lambda copies. Only the accept thread adds to it, so no other add can slip in
    // between its check and its add, and at most kMostConnections are served at once.
    auto live = std::make_shared<std::atomic<std::size_t>>(0);
    start_named_thread(fmt::format("{}-accept", server_name), [listen_fd, serve = std::move(serve), live,
                                                               conn_name = fmt::format("{}-conn", server_name)] {
        for (;;) {
            int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                // These errors concern one connection or a signal, so accepting goes on. Any other
                // error is logged and ends the accept thread for good.
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                // Out of descriptors or memory for now: the pending
                // connection waits in the queue until some are free again.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    std::this_thread::sleep_for(kAcceptBackOff);
                    continue;
                }
                log::error("brivet", "loopback server stopped accepting: {}", std::strerror(errno));
                return;
            }
            // Wrapped at once so the UniqueFd owns the descriptor whichever path follows; on the
            // 503 path it goes out of scope at the continue.
            UniqueFd conn(c);
            if (live->load() >= kMostConnections) {
                send_plain(conn.get(), 503, "Service Unavailable", "too many connections");
                continue;
            }
            // Counted before the thread starts, and uncounted either by that thread after serve
            // returns or in the catch below when no thread could be made.
            live->fetch_add(1);
            try {
                start_named_thread(conn_name, [serve, live, conn = std::move(conn)] {
                    serve(conn.get());
                    live->fetch_sub(1);
                }).detach();
            } catch (const std::system_error&) {
                // No thread to be had: the connection closes unanswered.
                live->fetch_sub(1);
            }
        }
    }).detach();
}

}  // namespace brivet
