// The small HTTP/1.1 server side shared by the program's loopback listeners
// (the media server and the test bridge): one request per connection, read
// whole, answered with "Connection: close"; listening only on 127.0.0.1.
// Which connections are held, and how long, is loopback_connections'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "platform/linux/asset_protocol.hpp"

namespace brivet {

struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// Gathers one request from its bytes as they arrive: a head of at most
// 64 KiB, then a body of the head's Content-Length, at most `max_body` bytes.
// A request that names a header twice is refused, so that no check of Host,
// Origin or the length is left to whichever copy a reader picks.
class HttpRequestReader {
public:
    enum class State { incomplete, complete, repeated_header, invalid };

    explicit HttpRequestReader(std::size_t max_body) : max_body_(max_body) {}

    // Adds the next bytes; answers where the request stands. Once it is no
    // longer incomplete, more bytes change nothing.
    State add(std::string_view bytes);
    // The request, once complete.
    HttpRequest take() { return std::move(request_); }

private:
    State read_head(std::size_t head_end);

    std::size_t max_body_;
    std::string head_;  // the bytes up to the end of the head, while it is not whole
    bool head_done_ = false;
    std::size_t length_ = 0;
    HttpRequest request_;
    State state_ = State::incomplete;
};

bool send_all(int fd, std::string_view bytes);

// A response head that closes the connection and forbids caching and sniffing.
std::string http_head(int status, const std::string& reason, const std::string& type, std::uint64_t length,
                      const std::vector<std::pair<std::string, std::string>>& extra = {});

void send_plain(int fd, int status, const std::string& reason, const std::string& body);

// Sends an asset answer: its head, then (unless `head_only`) its body with the
// file's ranges read as they go.
void send_asset(int fd, const AssetAnswer& answer, bool head_only);

// Whether two secrets are equal, looking at every byte whatever the first
// difference (only the length shows).
bool same_secret(std::string_view given, std::string_view secret);

// For addresses "<prefix><secret>/<rest>": the part from the slash after the
// secret on, when the path has that shape and its secret matches `secret`
// (compared with same_secret).
std::optional<std::string> path_after_secret(const std::string& path, std::string_view prefix, std::string_view secret);

struct LoopbackSocket {
    UniqueFd fd;
    std::uint16_t port = 0;
};

// Listens on 127.0.0.1:`port` (0 picks a free one).
Result<LoopbackSocket> listen_on_loopback(std::uint16_t port);

}  // namespace brivet
