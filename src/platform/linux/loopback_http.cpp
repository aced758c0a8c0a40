#include "platform/linux/loopback_http.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brivet {

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A peer that takes nothing for the socket's send time-out ends it too.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

constexpr std::size_t kMostHeadBytes = 65536;

}  // namespace

HttpRequestReader::State HttpRequestReader::add(std::string_view bytes) {
    if (state_ != State::incomplete) return state_;
    if (!head_done_) {
        // The end of the head may straddle the last piece and this one.
        const std::size_t from = head_.size() < 3 ? 0 : head_.size() - 3;
        head_.append(bytes);
        const std::size_t head_end = head_.find("\r\n\r\n", from);
        if (head_end == std::string::npos) {
            if (head_.size() > kMostHeadBytes) state_ = State::invalid;
            return state_;
        }
        state_ = read_head(head_end);
        if (state_ != State::incomplete) return state_;
        head_done_ = true;
        std::string().swap(head_);
    } else {
        request_.body.append(bytes);
    }
    if (request_.body.size() >= length_) {
        request_.body.resize(length_);
        state_ = State::complete;
    }
    return state_;
}

HttpRequestReader::State HttpRequestReader::read_head(std::size_t head_end) {
    if (head_end > kMostHeadBytes) return State::invalid;
    HttpRequest& r = request_;
    const std::string_view head = std::string_view(head_).substr(0, head_end);
    const std::size_t line_end = head.find("\r\n");
    const std::string_view first = head.substr(0, line_end);
    const auto sp1 = first.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? std::string_view::npos : first.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return State::invalid;
    r.method = first.substr(0, sp1);
    const std::string_view target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    const auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string_view::npos) r.query = target.substr(q + 1);
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(pos, end - pos);
        pos = end + 2;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value(line.substr(colon + 1));
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (!r.headers.emplace(std::move(name), std::move(value)).second) return State::repeated_header;
    }
    if (auto it = r.headers.find("content-length"); it != r.headers.end())
        length_ = std::strtoul(it->second.c_str(), nullptr, 10);
    if (length_ > max_body_) return State::invalid;
    r.body = head_.substr(head_end + 4);
    return State::incomplete;
}

std::string http_head(int status, const std::string& reason, const std::string& type, std::uint64_t length,
                      const std::vector<std::pair<std::string, std::string>>& extra) {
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
    if (!send_all(fd, http_head(r.status, r.reason, r.content_type, r.content_length(), r.headers))) return;
    if (head_only) return;
    char buf[65536];
    for (const auto& seg : r.body) {
        if (!seg.from_file) {
            if (!send_all(fd, seg.literal)) return;
            continue;
        }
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
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        diff = diff | static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return diff == 0;
}

std::optional<std::string> path_after_secret(const std::string& path, std::string_view prefix,
                                             std::string_view secret) {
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
    socklen_t len = sizeof(addr);
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return fail_os("could not read the loopback socket's port");
    }
    return LoopbackSocket{std::move(fd), ntohs(addr.sin_port)};
}

}  // namespace brivet
