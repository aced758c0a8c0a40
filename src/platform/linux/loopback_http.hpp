// The small HTTP/1.1 server side shared by the program's loopback listeners
// (the media server and the test bridge): one request per connection, read
// whole, answered with "Connection: close"; listening only on 127.0.0.1.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// How long a client has to send its whole request once connected.
inline constexpr std::chrono::seconds kRequestReadTime{5};

// Reads one request: a head of at most 64 KiB and a body of at most
// `max_body` bytes, all within kRequestReadTime. A request that names a
// header twice is answered 400 here; every failure gives no request.
std::optional<HttpRequest> read_http_request(int fd, std::size_t max_body);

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

// Connections served at once; more are answered 503 at once and closed.
inline constexpr std::size_t kMostConnections = 64;
// The pause before accepting again when the process is out of descriptors.
inline constexpr std::chrono::milliseconds kAcceptBackOff{100};

// Accepts connections on a detached thread for the life of the process and
// hands each to `serve` on a thread of its own; the connection closes after.
// Running out of descriptors pauses accepting, never ends it. The threads are
// named after the server ("<name>-accept", "<name>-conn").
void accept_forever(int listen_fd, std::string_view server_name, std::function<void(int)> serve);

}  // namespace brivet
