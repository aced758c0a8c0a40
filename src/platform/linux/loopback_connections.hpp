// Which connections the loopback servers hold, for how long, and on which
// thread. A connection still sending its request costs a descriptor and its
// bytes so far, never a thread: one thread per server gathers the requests of
// all of them. A connection whose request is whole is answered on a thread of
// its own. So a crowd of connections that send nothing can neither take the
// threads nor keep out a request that arrives whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "platform/linux/loopback_http.hpp"

namespace brivet {

struct LoopbackLimits {
    // Connections open at once, waiting for their request or being answered.
    // When all are taken, a new connection takes the place of the oldest one
    // still waiting for its request; when every one is being answered, the
    // new one is answered 503 at once.
    std::size_t most_connections = 64;
    // A connection must deliver its whole request within this time of being
    // accepted, or it is closed.
    std::chrono::milliseconds request_within{5000};
    // An answer ends when the peer takes none of it for this long (a paused
    // player reconnects from where it stopped).
    std::chrono::milliseconds send_stall{30000};
    // Largest request body taken.
    std::size_t max_body = 0;
};

// The pause before accepting again when the process is out of descriptors.
inline constexpr std::chrono::milliseconds kAcceptBackOff{100};

using ServeRequest = std::function<void(int fd, HttpRequest request)>;

// Serves the connections of `listen_fd` on a detached thread for the life of
// the process: each whole request goes to `serve` on a thread of its own,
// with the connection blocking and the send bound set, and the connection
// closes after. Running out of descriptors pauses accepting, never ends it.
void serve_loopback_connections(int listen_fd, LoopbackLimits limits, ServeRequest serve);

}  // namespace brivet
