// The loopback test bridge; only test builds (BRIVET_TEST_BRIDGE) carry the
// server, release builds answer that there is none.
#include "platform/linux/test_bridge.hpp"

#ifdef BRIVET_TEST_BRIDGE

#include <sys/socket.h>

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
#include "platform/linux/loopback_http.hpp"
#include "platform/linux/page_call_message.hpp"
#include "platform/linux/test_bridge.hpp"

namespace brivet {

namespace {

// Answers one request per accepted connection in serve. Event-stream connections stay open and are
// recorded in clients_ with their window label, so emit can write to them from another thread.
class HttpTestBridge final : public TestBridge {
public:
    HttpTestBridge(TestBridgeHooks hooks, std::string token) : hooks_(std::move(hooks)), token_(std::move(token)) {}

    // Port 0 asks for a free port; socket->port reports the one actually bound, which trusted_host
    // then requires.
    Result<void> start(std::uint16_t port) {
        auto socket = listen_on_loopback(port);
        if (!socket) return fail(std::move(socket.error()));
        port_ = socket->port;
        listen_fd_ = std::move(socket->fd);
        log::info("brivet", "test bridge listening on 127.0.0.1:{}", port_);
        accept_forever(listen_fd_.get(), "bridge", [this](int fd) { serve(fd); });
        return {};
    }

    void emit(const std::optional<std::string>& label, const std::string& event,
              const std::string& payload_json) override {
        // payload_json is inserted verbatim, so it must already be JSON text; the blank line ends
        // the event frame.
        std::string message =
            "data: {\"event\":" + to_json_text(Json(event)) + ",\"payload\":" + payload_json + "}\n\n";
        std::lock_guard lock(clients_mutex_);
        // A null label reaches every client. A failed send shuts the socket down, which ends
        // serve_events' read loop so that it removes the client itself.
        for (auto& [fd, window] : clients_) {
            if (label && *label != window) continue;
            if (!send_all(fd, message)) ::shutdown(fd, SHUT_RDWR);
        }
    }

private:
    bool trusted_host(const std::string& host) const {
        return host == fmt::format("127.0.0.1:{}", port_) || host == fmt::format("localhost:{}", port_);
    }

    void serve(int fd) {
        // Request size is capped at 16 MiB (16 << 20 = 16777216 bytes).
        auto req = read_http_request(fd, 16u << 20);
        if (!req) return;
        auto host = req->headers.find("host");
        if (host == req->headers.end() || !trusted_host(host->second)) return send_plain(fd, 403, "Forbidden", "host");
        if (auto origin = req->headers.find("origin"); origin != req->headers.end()) {
            const std::string& o = origin->second;
            if (o.rfind("http://", 0) != 0 || !trusted_host(o.substr(7)))
                return send_plain(fd, 403, "Forbidden", "origin");
        }
        // "/t/<token>/<rest>"
        auto rest_of = path_after_secret(req->path, "/t/", token_);
        if (!rest_of) return send_plain(fd, 404, "Not Found", "not found");
        // Drops the separator that follows the token, the slash in /t/<token>/<rest>.
        std::string rest = rest_of->substr(1);

        // invoke is the only route that takes POST; every other route needs GET.
        if (req->method == "POST" && rest == "invoke") return serve_invoke(fd, *req);
        if (req->method != "GET") return send_plain(fd, 405, "Method Not Allowed", "method");
        if (rest == "events") return serve_events(fd, *req);
        if (rest == "__bridge.js") {
            std::string js = http_bridge_script();
            return (void)send_all(fd, http_head(200, "OK", "text/javascript", js.size()) + js);
        }
        // substr(5) keeps the leading slash, so "asset/x" is passed on as "/x".
        if (rest.rfind("asset/", 0) == 0) return serve_asset(fd, *req, rest.substr(5));
        serve_page(fd, rest.empty() ? "index.html" : rest);
    }

    void serve_page(int fd, const std::string& name) {
        auto body = hooks_.pages.read_page("/" + name);
        if (!body) return send_plain(fd, 404, "Not Found", "not found");
        std::string type = hooks_.pages.page_media_type(name);
        if (type == "text/html") {
            std::string tag = "<script src=\"__bridge.js\"></script>";
            auto at = body->find("<head>");
            // The tag goes right after "<head>" (6 characters), or at the very start when the page
            // has none.
            body->insert(at == std::string::npos ? 0 : at + 6, tag);
        }
        send_all(fd, http_head(200, "OK", type, body->size(),
                               {{"Content-Security-Policy", page_content_security_policy("'self'", "'self'")}}) +
                         *body);
    }

    void serve_invoke(int fd, const HttpRequest& req) {
        auto parsed = page_call_from_message(req.body, "main", true);
        if (!parsed) {
            // Answered like a rejected call, as the program's own bridge does.
            std::string body = "{\"ok\":false,\"error\":" + to_json_text(Json(parsed.error().chained())) + "}";
            return (void)send_all(fd, http_head(200, "OK", "application/json", body.size()) + body);
        }
        platform::PageCall call = std::move(*parsed);
        // Both values are shared with the reply, which may run on any thread and more than once.
        // The flag lets only the first answer set the promise, since a second set_value would
        // throw.
        auto done = std::make_shared<std::promise<std::string>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto result = done->get_future();
        hooks_.call(call, [done, answered](bool ok, std::string text) {
            if (answered->exchange(true)) return;
            done->set_value(ok ? "{\"ok\":true,\"value\":" + text + "}"
                               : "{\"ok\":false,\"error\":" + to_json_text(Json(text)) + "}");
        });
        // Blocks this connection's thread until the page call answers.
        std::string body = result.get();  // restart_app never answers: the process ends first
        send_all(fd, http_head(200, "OK", "application/json", body.size()) + body);
    }

    void serve_events(int fd, const HttpRequest& req) {
        std::string label = "main";
        // Only a query that starts with window= picks the label, so "window=side" gives "side";
        // anything else keeps "main".
        if (req.query.rfind("window=", 0) == 0) label = req.query.substr(7);
        std::string h =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "Connection: keep-alive\r\n\r\n: open\n\n";
        {
            std::lock_guard lock(clients_mutex_);
            // The header is sent under the mutex before registering, so no emitted frame can reach
            // the client ahead of it.
            if (!send_all(fd, h)) return;
            clients_.emplace(fd, label);
        }
        char buf[256];
        // Reads and discards until the client closes or emit shuts the socket down.
        while (::recv(fd, buf, sizeof(buf), 0) > 0) {
        }
        std::lock_guard lock(clients_mutex_);
        clients_.erase(fd);
    }

    void serve_asset(int fd, const HttpRequest& req, const std::string& encoded) {
        std::optional<std::string> range;
        if (auto it = req.headers.find("range"); it != req.headers.end()) range = it->second;
        send_asset(fd, answer_asset_request(encoded, range, hooks_.pages), false);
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
    // With no colon the token is empty and so fails this check; at least 8 characters, each a
    // letter, a digit, '-' or '_', are required.
    bool token_ok = token.size() >= 8 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
                        return std::isalnum(c) != 0 || c == '-' || c == '_';
                    });
    // Parses the text before the colon, so "0:abcdefgh" asks for a free port and "70000:abcdefgh"
    // is refused.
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

// Without the server built in the bridge is never started, whatever the environment says.
std::unique_ptr<TestBridge> start_test_bridge(TestBridgeHooks) { return nullptr; }

}  // namespace brivet

#endif
