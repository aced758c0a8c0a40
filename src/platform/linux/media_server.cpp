#include "platform/linux/media_server.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include "base/log.hpp"
#include "platform/linux/asset_protocol.hpp"
#include "platform/linux/bridge_script.hpp"
#include "platform/linux/loopback_http.hpp"

namespace brivet {

namespace {

Result<std::string> random_token() {
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted, so it is called until all 16
    // are drawn. The 16 bytes become 32 hex digits.
    while (got < sizeof(bytes)) {
        ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os("could not draw a random token");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token;
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

// What the connection threads share; it lives as long as the longest of them.
struct MediaState {
    platform::PageSource pages;
    std::string token;
    std::uint16_t port = 0;
    UniqueFd listen_fd;
};

void serve(const MediaState& s, int fd) {
    // A body limit of 0 gives no request for any non-zero Content-Length.
    auto req = read_http_request(fd, 0);
    if (!req) return;
    auto host = req->headers.find("host");
    if (host == req->headers.end() || host->second != fmt::format("127.0.0.1:{}", s.port)) {
        return send_plain(fd, 403, "Forbidden", "host");
    }
    // A request without an Origin passes; one naming any origin other than kPageOrigin is refused.
    if (auto origin = req->headers.find("origin"); origin != req->headers.end() && origin->second != kPageOrigin) {
        return send_plain(fd, 403, "Forbidden", "origin");
    }
    if (req->method != "GET" && req->method != "HEAD") return send_plain(fd, 405, "Method Not Allowed", "method");
    // "/<token>/<encoded path>": the path keeps its leading slash.
    auto path = path_after_secret(req->path, "/", s.token);
    if (!path) return send_plain(fd, 404, "Not Found", "not found");
    std::optional<std::string> range;
    if (auto it = req->headers.find("range"); it != req->headers.end()) range = it->second;
    send_asset(fd, answer_asset_request(*path, range, s.pages), req->method == "HEAD");
}

// The server exists for the video element, which the asset scheme cannot
// feed: of the asset scope it serves the videos only, never the pictures,
// side files or anything else that shares their folders.
platform::PageSource videos_only(platform::PageSource pages) {
    pages.asset_file = [all = std::move(pages.asset_file)](std::string_view encoded) -> Result<platform::AssetFile> {
        // A missing lookup and a failed lookup both fail. A file that is found is then checked by
        // the prefix of its media type.
        if (!all) return fail("no asset scope");
        auto file = all(encoded);
        if (file && !file->media_type.starts_with("video/")) {
            return failf("{} is not a video", file->path.string());
        }
        return file;
    };
    return pages;
}

class LoopbackMediaServer final : public MediaServer {
public:
    explicit LoopbackMediaServer(std::string base) : base_(std::move(base)) {}
    const std::string& base() const override { return base_; }

private:
    std::string base_;
};

}  // namespace

Result<std::unique_ptr<MediaServer>> start_media_server(platform::PageSource pages) {
    auto token = random_token();
    if (!token) return fail(std::move(token.error()).context("could not start the media server"));
    auto socket = listen_on_loopback(0);
    if (!socket) return fail(std::move(socket.error()).context("could not start the media server"));
    auto state = std::make_shared<MediaState>();
    state->pages = videos_only(std::move(pages));
    state->token = std::move(*token);
    state->port = socket->port;
    state->listen_fd = std::move(socket->fd);
    // The raw descriptor is read out before the capture. The state held by the serving closure
    // keeps the UniqueFd, and so the socket, alive.
    const int listen_fd = state->listen_fd.get();
    accept_forever(listen_fd, "media", [state](int fd) { serve(*state, fd); });
    return std::make_unique<LoopbackMediaServer>(fmt::format("http://127.0.0.1:{}/{}", state->port, state->token));
}

}  // namespace brivet
