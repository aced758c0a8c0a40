#include "platform/linux/loopback_connections.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/unique_fd.hpp"

namespace brivet {

namespace {

using Clock = std::chrono::steady_clock;

// Connections taken from the listening socket at one go before the waiting
// ones are read again.
constexpr int kAcceptBurst = 64;

// A connection that has not yet sent its whole request.
struct Waiting {
    UniqueFd fd;
    Clock::time_point deadline;
    HttpRequestReader reader;
};

// Milliseconds from now until `when`, rounded up so that poll does not wake
// just before it.
int wait_ms(Clock::time_point now, Clock::time_point when) {
    if (when <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

class ConnectionLoop {
public:
    ConnectionLoop(int listen_fd, LoopbackLimits limits, ServeRequest serve)
        : listen_fd_(listen_fd), limits_(limits), serve_(std::move(serve)) {}

    void run() {
        std::vector<pollfd> polled;
        for (;;) {
            const auto now = Clock::now();
            close_late(now);
            if (paused_until_ && now >= *paused_until_) paused_until_.reset();
            polled.clear();
            for (const auto& w : waiting_) polled.push_back({w.fd.get(), POLLIN, 0});
            const bool accepting = !paused_until_;
            if (accepting) polled.push_back({listen_fd_, POLLIN, 0});
            int timeout = -1;
            // All wait the same time from their arrival: the oldest ends first.
            if (!waiting_.empty()) timeout = wait_ms(now, waiting_.front().deadline);
            if (paused_until_) {
                const int pause = wait_ms(now, *paused_until_);
                timeout = timeout < 0 ? pause : std::min(timeout, pause);
            }
            const int ready = ::poll(polled.data(), polled.size(), timeout);
            if (ready < 0) {
                if (errno != EINTR) std::this_thread::sleep_for(kAcceptBackOff);
                continue;
            }
            read_waiting(polled);
            if (accepting && polled.back().revents != 0 && !accept_new()) return;
        }
    }

private:
    void close_late(Clock::time_point now) {
        while (!waiting_.empty() && waiting_.front().deadline <= now) waiting_.pop_front();
    }

    // `polled` starts with the waiting connections, in order.
    void read_waiting(const std::vector<pollfd>& polled) {
        char buf[16384];
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (polled[i].revents == 0) continue;
            Waiting& w = waiting_[i];
            const ssize_t n = ::recv(w.fd.get(), buf, sizeof(buf), 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) {
                w.fd.reset();
                continue;
            }
            switch (w.reader.add(std::string_view(buf, static_cast<std::size_t>(n)))) {
                case HttpRequestReader::State::incomplete:
                    break;
                case HttpRequestReader::State::complete:
                    answer(std::move(w.fd), w.reader.take());
                    break;
                case HttpRequestReader::State::repeated_header:
                    send_plain(w.fd.get(), 400, "Bad Request", "a header is repeated");
                    w.fd.reset();
                    break;
                case HttpRequestReader::State::invalid:
                    w.fd.reset();
                    break;
            }
        }
        // Answered or closed: no longer waiting.
        std::erase_if(waiting_, [](const Waiting& w) { return !w.fd; });
    }

    // False when the listening socket failed for good.
    bool accept_new() {
        for (int i = 0; i < kAcceptBurst; ++i) {
            const int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                // Out of descriptors or memory for now: the pending
                // connections wait in the queue until some are free again.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    paused_until_ = Clock::now() + kAcceptBackOff;
                    return true;
                }
                log::error("brivet", "loopback server stopped accepting: {}", std::strerror(errno));
                return false;
            }
            UniqueFd conn(c);
            if (waiting_.size() + answering_->load() >= limits_.most_connections) {
                if (waiting_.empty()) {
                    send_plain(conn.get(), 503, "Service Unavailable", "too many connections");
                    continue;
                }
                // The oldest connection that has not sent its request gives
                // way: a real client sends its request as soon as it is
                // connected, so the newest is the likeliest to be one.
                waiting_.pop_front();
            }
            waiting_.push_back(
                Waiting{std::move(conn), Clock::now() + limits_.request_within, HttpRequestReader(limits_.max_body)});
        }
        return true;
    }

    void answer(UniqueFd fd, HttpRequest request) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return;
        const auto stall = std::chrono::duration_cast<std::chrono::microseconds>(limits_.send_stall).count();
        const timeval bound{static_cast<time_t>(stall / 1'000'000), static_cast<suseconds_t>(stall % 1'000'000)};
        if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound)) != 0) return;
        answering_->fetch_add(1);
        try {
            start_named_thread("loopback-answer", [serve = serve_, answering = answering_, fd = std::move(fd),
                                                   request = std::move(request)]() mutable {
                serve(fd.get(), std::move(request));
                // The slot is free once the answer is over: a client that
                // saw the connection close may connect again at once.
                answering->fetch_sub(1);
                fd.reset();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the connection closes unanswered.
            answering_->fetch_sub(1);
        }
    }

    int listen_fd_;
    LoopbackLimits limits_;
    ServeRequest serve_;
    std::deque<Waiting> waiting_;
    // Connections being answered, each on its own thread.
    std::shared_ptr<std::atomic<std::size_t>> answering_ = std::make_shared<std::atomic<std::size_t>>(0);
    // While out of descriptors, accepting rests until then.
    std::optional<Clock::time_point> paused_until_;
};

}  // namespace

void serve_loopback_connections(int listen_fd, LoopbackLimits limits, ServeRequest serve) {
    const int flags = ::fcntl(listen_fd, F_GETFL);
    if (flags >= 0) ::fcntl(listen_fd, F_SETFL, flags | O_NONBLOCK);
    start_named_thread("loopback-conns", [loop =
                                              std::make_shared<ConnectionLoop>(listen_fd, limits, std::move(serve))] {
        loop->run();
    }).detach();
}

}  // namespace brivet
