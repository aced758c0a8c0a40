// The one HTTP client of the program, over libcurl. Every request gets its own
// easy handle. TLS peers are always verified; BRIVET_CA_BUNDLE names an extra
// CA bundle to verify against instead of the system's, and BRIVET_CONNECT_TO
// maps host:port pairs to other addresses (libcurl's "host:port:addr:port",
// several separated by ";") so tests can reach fixed third-party hosts on a
// local peer. Redirects are never followed, the path is sent exactly as given
// and the Host header stays the URL's host (or the one the caller sets).
//
// Errors never carry the URL's path or query: webhook tokens and presigned
// signatures live there. They name the host only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace brivet::http {

struct Header {
    std::string name;
    std::string value;
};

struct Progress {
    std::uint64_t upload_done = 0;
    std::uint64_t upload_total = 0;
    std::uint64_t download_done = 0;
    std::uint64_t download_total = 0;
};

// Small API look-ups (place names and the like): the whole exchange within
// 5 s, at most 1 MiB of answer.
inline constexpr std::chrono::milliseconds lookup_timeout{5000};
inline constexpr std::size_t lookup_max_bytes = 1024 * 1024;

struct Request {
    std::string method = "GET";
    std::string url;  // absolute http:// or https:// URL, already percent-encoded
    std::vector<Header> headers;
    // The body: either bytes, or a file streamed from disk (its size is sent
    // as Content-Length). A body_file wins over body.
    std::string body;
    std::optional<std::filesystem::path> body_file;
    // Where a successful (2xx) answer's body goes: a file descriptor the
    // caller owns, written from its current offset. A non-2xx body is kept
    // in the response instead. -1: keep the body in the response.
    int output_fd = -1;
    // Limit for the whole exchange; zero means none (the connect time-out and
    // the two limits below still apply).
    std::chrono::milliseconds timeout{0};
    // While the request or the answer is on its way, a pause this long with
    // no byte moving ends the transfer as stalled.
    std::chrono::seconds stall_after{30};
    // After the last byte of a request body the peer may take this long
    // before its answer begins (a large upload is confirmed only once
    // stored). A request without a body waits under stall_after instead.
    std::chrono::seconds answer_within{600};
    // Largest body accepted (in memory or to the file); zero means no limit.
    std::size_t max_bytes = 0;
    // Called as bytes move; returning false aborts the transfer.
    std::function<bool(const Progress&)> progress;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // names in lower case, in arrival order
    std::string body;             // empty when it went to output_fd

    bool ok() const { return status >= 200 && status < 300; }
    // The first header of that name (any case), if any.
    std::optional<std::string> header(std::string_view name) const;
};

// Performs the request. Fails only when no HTTP answer arrived (connection,
// TLS, time-out, size limit, aborted by the progress callback, or the body
// file/output could not be used); any status is an answer.
Result<Response> send(const Request& request);

// As send, but a status outside 2xx is a failure: "{host} answered HTTP {status}".
Result<Response> send_expect_success(const Request& request);

// The failures of send() that callers handle on their own, told apart by the
// error's kind, so they hold under any context added since: too_large,
// write_failed, incomplete. Send() also gives cancelled (by the progress
// callback), timed_out (no answer, or nothing moved) and, for a body file
// that cannot be read, the OS error's kind; send_expect_success gives
// peer_error for a status outside 2xx.

// Whether a failure of send() was the max_bytes limit.
bool is_size_limit_error(const Error& error);
// Whether a failure of send() was writing to output_fd (its cause is the OS
// error).
bool is_output_write_error(const Error& error);
// Whether a failure of send() came after the answer had begun: its body was
// cut off ("the answer from {host} broke off" over the client's error).
bool is_body_read_error(const Error& error);

// The host part of an http(s) URL ("" when it has none); used to name a peer
// in messages without its path or query.
std::string url_host(std::string_view url);

// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~);
// with keep_slash, "/" is kept too.
std::string percent_encode(std::string_view bytes, bool keep_slash = false);

}  // namespace brivet::http
