// Raw HTTP/1.1 over TCP to a server on 127.0.0.1, for tests of the program's
// loopback servers: connections that send nothing, byte-exact requests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"

namespace brivet::testing {

// A connection to 127.0.0.1:port; reads give up after a minute, so a server
// that never answers fails the test instead of hanging it.
inline UniqueFd connect_to(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    timeval patience{60, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return UniqueFd();
    return fd;
}

// `count` connections that send nothing; stops early when one cannot be made.
inline std::vector<UniqueFd> idle_connections(std::uint16_t port, std::size_t count) {
    std::vector<UniqueFd> idle;
    for (std::size_t i = 0; i < count; ++i) {
        UniqueFd fd = connect_to(port);
        if (!fd) break;
        idle.push_back(std::move(fd));
    }
    return idle;
}

// Everything the server sends on `fd` until it closes the connection.
inline std::string read_to_end(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof(buf), 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Whether the server has closed `fd` with nothing (more) to read; waits for
// it up to the connection's read patience.
inline bool closed_by_server(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) == 0;
}

// Whether `fd` is still open with nothing to read, without waiting.
inline bool still_open(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Sends a raw request to 127.0.0.1:port and answers everything the server sent back.
inline std::string round_trip(std::uint16_t port, const std::string& request) {
    UniqueFd fd = connect_to(port);
    if (!fd) return "no connection";
    ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    return read_to_end(fd.get());
}

inline int status_of(const std::string& response) {
    return response.size() > 12 ? std::stoi(response.substr(9, 3)) : 0;
}

inline std::string body_of(const std::string& response) {
    auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
}

}  // namespace brivet::testing
