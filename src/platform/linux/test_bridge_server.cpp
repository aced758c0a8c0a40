// The loopback test bridge; only test builds (BRIVET_TEST_BRIDGE) carry the
// server, release builds answer that there is none.
#include "platform/linux/test_bridge.hpp"

#ifdef BRIVET_TEST_BRIDGE

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "platform/linux/asset_protocol.hpp"
#include "platform/linux/bridge_script.hpp"
#include "platform/linux/page_call_message.hpp"
#include "platform/linux/test_bridge.hpp"

namespace brivet {

namespace {

struct Request {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<Request> read_request(int fd) {
    std::string data;
    char buf[8192];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > 65536) return std::nullopt;
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return std::nullopt;
        data.append(buf, static_cast<std::size_t>(n));
    }
    Request r;
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    auto sp1 = first.find(' ');
    auto sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return std::nullopt;
    r.method = first.substr(0, sp1);
    std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        r.headers[name] = value;
    }
    r.body = data.substr(head_end + 4);
    std::size_t length = 0;
    if (auto it = r.headers.find("content-length"); it != r.headers.end()) length = std::strtoul(it->second.c_str(), nullptr, 10);
    if (length > (16u << 20)) return std::nullopt;
    while (r.body.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return std::nullopt;
        r.body.append(buf, static_cast<std::size_t>(n));
    }
    r.body.resize(length);
    return r;
}

std::string head(int status, const std::string& reason, const std::string& type, std::uint64_t length,
                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::string h = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n"
                                "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n",
                                status, reason, type, length);
    for (const auto& [k, v] : extra) h += k + ": " + v + "\r\n";
    return h + "\r\n";
}

// Whether two secrets are equal, looking at every byte whatever the first
// difference (only the length shows).
bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        diff = diff | static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return diff == 0;
}

void send_simple(int fd, int status, const std::string& reason, const std::string& body) {
    send_all(fd, head(status, reason, "text/plain", body.size()) + body);
}

class HttpTestBridge final : public TestBridge {
public:
    HttpTestBridge(TestBridgeHooks hooks, std::string token) : hooks_(std::move(hooks)), token_(std::move(token)) {}

    Result<void> start(std::uint16_t port) {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return fail_os("could not create the test bridge socket");
        int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            return fail_os(fmt::format("could not bind 127.0.0.1:{}", port));
        }
        if (::listen(fd.get(), 16) != 0) return fail_os("could not listen");
        socklen_t len = sizeof(addr);
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen_fd_ = std::move(fd);
        log::info("brivet", "test bridge listening on 127.0.0.1:{}", port_);
        std::thread([this] { accept_loop(); }).detach();
        return {};
    }

    void emit(const std::optional<std::string>& label, const std::string& event,
              const std::string& payload_json) override {
        std::string message = "data: {\"event\":" + to_json_text(Json(event)) + ",\"payload\":" + payload_json + "}\n\n";
        std::lock_guard lock(clients_mutex_);
        for (auto& [fd, window] : clients_) {
            if (label && *label != window) continue;
            if (!send_all(fd, message)) ::shutdown(fd, SHUT_RDWR);
        }
    }

private:
    void accept_loop() {
        for (;;) {
            int c = ::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            std::thread([this, c] {
                UniqueFd conn(c);
                serve(c);
            }).detach();
        }
    }

    // The path after "/t/<token>/", when the token matches. The token is
    // compared in time that does not depend on where it differs.
    std::optional<std::string> path_after_token(const std::string& path) const {
        if (!path.starts_with("/t/")) return std::nullopt;
        const std::size_t end = path.find('/', 3);
        if (end == std::string::npos) return std::nullopt;
        if (!same_secret(std::string_view(path).substr(3, end - 3), token_)) return std::nullopt;
        return path.substr(end + 1);
    }

    bool trusted_host(const std::string& host) const {
        return host == fmt::format("127.0.0.1:{}", port_) || host == fmt::format("localhost:{}", port_);
    }

    void serve(int fd) {
        auto req = read_request(fd);
        if (!req) return;
        auto host = req->headers.find("host");
        if (host == req->headers.end() || !trusted_host(host->second)) return send_simple(fd, 403, "Forbidden", "host");
        if (auto origin = req->headers.find("origin"); origin != req->headers.end()) {
            const std::string& o = origin->second;
            if (o.rfind("http://", 0) != 0 || !trusted_host(o.substr(7))) return send_simple(fd, 403, "Forbidden", "origin");
        }
        auto rest_of = path_after_token(req->path);
        if (!rest_of) return send_simple(fd, 404, "Not Found", "not found");
        std::string rest = *rest_of;

        if (req->method == "POST" && rest == "invoke") return serve_invoke(fd, *req);
        if (req->method != "GET") return send_simple(fd, 405, "Method Not Allowed", "method");
        if (rest == "events") return serve_events(fd, *req);
        if (rest == "__bridge.js") {
            std::string js = http_bridge_script();
            return (void)send_all(fd, head(200, "OK", "text/javascript", js.size()) + js);
        }
        if (rest.rfind("asset/", 0) == 0) return serve_asset(fd, *req, rest.substr(5));
        serve_page(fd, rest.empty() ? "index.html" : rest);
    }

    void serve_page(int fd, const std::string& name) {
        auto body = hooks_.pages.read_page("/" + name);
        if (!body) return send_simple(fd, 404, "Not Found", "not found");
        std::string type = hooks_.pages.page_media_type(name);
        if (type == "text/html") {
            std::string tag = "<script src=\"__bridge.js\"></script>";
            auto at = body->find("<head>");
            body->insert(at == std::string::npos ? 0 : at + 6, tag);
        }
        send_all(fd, head(200, "OK", type, body->size(), {{"Content-Security-Policy", page_content_security_policy("'self'", "'self'")}}) +
                         *body);
    }

    void serve_invoke(int fd, const Request& req) {
        auto parsed = page_call_from_message(req.body, "main", true);
        if (!parsed) {
            // Answered like a rejected call, as the program's own bridge does.
            std::string body = "{\"ok\":false,\"error\":" + to_json_text(Json(parsed.error().chained())) + "}";
            return (void)send_all(fd, head(200, "OK", "application/json", body.size()) + body);
        }
        PageCall call = std::move(*parsed);
        auto done = std::make_shared<std::promise<std::string>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto result = done->get_future();
        hooks_.call(call, [done, answered](bool ok, std::string text) {
            if (answered->exchange(true)) return;
            done->set_value(ok ? "{\"ok\":true,\"value\":" + text + "}"
                               : "{\"ok\":false,\"error\":" + to_json_text(Json(text)) + "}");
        });
        std::string body = result.get();  // restart_app never answers: the process ends first
        send_all(fd, head(200, "OK", "application/json", body.size()) + body);
    }

    void serve_events(int fd, const Request& req) {
        std::string label = "main";
        if (req.query.rfind("window=", 0) == 0) label = req.query.substr(7);
        std::string h = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                        "Connection: keep-alive\r\n\r\n: open\n\n";
        {
            std::lock_guard lock(clients_mutex_);
            if (!send_all(fd, h)) return;
            clients_.emplace(fd, label);
        }
        char buf[256];
        while (::recv(fd, buf, sizeof(buf), 0) > 0) {
        }
        std::lock_guard lock(clients_mutex_);
        clients_.erase(fd);
    }

    void serve_asset(int fd, const Request& req, const std::string& encoded) {
        std::optional<std::string> range;
        if (auto it = req.headers.find("range"); it != req.headers.end()) range = it->second;
        AssetAnswer a = answer_asset_request(encoded, range, hooks_.pages);
        const auto& r = a.response;
        if (!send_all(fd, head(r.status, r.reason, r.content_type, r.content_length(), r.headers))) return;
        char buf[65536];
        for (const auto& seg : r.body) {
            if (!seg.from_file) {
                if (!send_all(fd, seg.literal)) return;
                continue;
            }
            std::uint64_t done = 0;
            while (done < seg.length) {
                auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof(buf), seg.length - done));
                ssize_t n = ::pread(a.file.get(), buf, want, static_cast<off_t>(seg.offset + done));
                if (n <= 0) return;
                if (!send_all(fd, std::string_view(buf, static_cast<std::size_t>(n)))) return;
                done += static_cast<std::uint64_t>(n);
            }
        }
    }

    TestBridgeHooks hooks_;
    std::string token_;
    std::uint16_t port_ = 0;
    UniqueFd listen_fd_;
    std::mutex clients_mutex_;
    std::map<int, std::string> clients_;
};

}  // namespace

std::unique_ptr<TestBridge> start_test_bridge(TestBridgeHooks hooks) {
    const char* setting = std::getenv("BRIVET_TEST_BRIDGE");
    if (setting == nullptr || setting[0] == '\0') return nullptr;
    std::string s = setting;
    auto colon = s.find(':');
    std::string token = colon == std::string::npos ? "" : s.substr(colon + 1);
    bool token_ok = token.size() >= 8 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_';
    });
    unsigned long port = std::strtoul(s.substr(0, colon).c_str(), nullptr, 10);
    if (!token_ok || port > 65535) {
        log::error("brivet", "BRIVET_TEST_BRIDGE must be <port>:<token of at least 8 letters, digits, - or _>");
        return nullptr;
    }
    auto bridge = std::make_unique<HttpTestBridge>(std::move(hooks), std::move(token));
    if (auto started = bridge->start(static_cast<std::uint16_t>(port)); !started) {
        log::error("brivet", "test bridge: {:#}", started.error());
        return nullptr;
    }
    return bridge;
}

}  // namespace brivet

#else

namespace brivet {

std::unique_ptr<TestBridge> start_test_bridge(TestBridgeHooks) { return nullptr; }

}  // namespace brivet

#endif
