/*
 * Sends one HTTP request through a fresh libcurl easy handle. send copies what it needs into a
 * Transfer, sets the options and runs curl_easy_perform, whose header, body, read and progress
 * callbacks all take that Transfer as their user data. When a callback stops the transfer, it
 * records why in the Transfer's flags, and send turns those flags, checked in a fixed order, into
 * an error of a matching kind. global_init runs before the first handle is made.
 */
#include "base/http.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"

namespace brivet::http {

namespace {

constexpr long connect_timeout_ms = 10'000;

using Clock = std::chrono::steady_clock;

// call_once keeps curl_global_init to a single call even when several threads send at once.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using List = std::unique_ptr<curl_slist, ListDeleter>;

// curl_slist_append returns the list head, or null with the old list left as it was and still
// owned. On success, release comes first so that reset does not free nodes the grown list still
// uses.
bool append(List& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// State shared with libcurl's callbacks for one transfer.
struct Transfer {
    CURL* easy = nullptr;
    Response response;
    int output_fd = -1;
    // Zero means no limit; received counts every body byte, those kept in memory for a non-2xx
    // answer included.
    std::size_t max_bytes = 0;
    std::size_t received = 0;
    bool too_large = false;
    // The errno of a failed write to output_fd; nonzero tells send where the transfer stopped.
    int output_errno = 0;
    // Request body source.
    int body_fd = -1;
    std::string_view body;
    std::size_t body_offset = 0;
    int body_errno = 0;
    const std::function<bool(const Progress&)>* progress = nullptr;
    bool cancelled = false;
    // The stall rule: while bytes are due to move, a pause longer than
    // stall_after ends the transfer. Between the last byte of a request
    // body and the first of the answer the peer is working on the body
    // (storing an upload), not stalling: that wait has its own limit. A
    // request without a body gives the peer nothing to work on, so its
    // answer is held to the stall rule from the start.
    std::chrono::seconds stall_after{0};
    std::chrono::seconds answer_within{0};
    curl_off_t request_size = 0;
    // Starts at -1 so that the first progress call always counts as movement.
    curl_off_t last_up = -1;
    curl_off_t last_down = -1;
    Clock::time_point last_moved = Clock::now();
    // Set by the first progress call that sees the whole body sent; the answer_within wait starts
    // here.
    std::optional<Clock::time_point> request_sent;
    bool answer_started = false;
    bool stalled = false;
    bool no_answer = false;
};

// Runs for each header line, the status line included; any line marks the answer as begun, which
// ends the answer_within wait in over_time.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->answer_started = true;
    t->last_moved = Clock::now();
    if (line.starts_with("HTTP/")) {
        // A new header block (after a 100 Continue, for one): start over.
        t->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Names are lowered and values trimmed; a line without a colon, such as the blank line
        // that closes the block, is dropped.
        t->response.headers.push_back(
            {ascii_lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return size * count;
}

bool write_all(int fd, const char* data, std::size_t n, int& err) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Counts bytes before storing them, so the limit covers bodies kept in memory too.
// CURL_WRITEFUNC_ERROR makes curl_easy_perform fail, and send reads the flags to tell why. The
// status is read for each chunk, so a non-2xx body always stays in the response.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->received += n;
    if (t->max_bytes != 0 && t->received > t->max_bytes) {
        t->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->output_fd >= 0 && status >= 200 && status < 300) {
        if (!write_all(t->output_fd, data, n, t->output_errno)) return CURL_WRITEFUNC_ERROR;
    } else {
        t->response.body.append(data, n);
    }
    return n;
}

// Streams from body_fd when it is set, otherwise copies the next slice of body; returning 0 tells
// libcurl the body is done. With a 100-byte body and room for 64 bytes, the calls give 64, then
// 36, then 0.
std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t room = size * count;
    if (t->body_fd >= 0) {
        for (;;) {
            ssize_t r = ::read(t->body_fd, buffer, room);
            if (r >= 0) return static_cast<std::size_t>(r);
            if (errno == EINTR) continue;
            t->body_errno = errno;
            return CURL_READFUNC_ABORT;
        }
    }
    const std::size_t n = std::min(room, t->body.size() - t->body_offset);
    std::memcpy(buffer, t->body.data() + t->body_offset, n);
    t->body_offset += n;
    return n;
}

// Whether the transfer broke the stall rule or waited too long for its
// answer; libcurl calls this about once a second also while nothing moves.
bool over_time(Transfer& t, curl_off_t dlnow, curl_off_t ulnow) {
    const auto now = Clock::now();
    if (ulnow != t.last_up || dlnow != t.last_down) {
        t.last_up = ulnow;
        t.last_down = dlnow;
        t.last_moved = now;
    }
    // The body counts as sent once ulnow reaches request_size with no header yet. From then on
    // only answer_within applies, so a peer storing a large upload for 500 s under a 600 s limit
    // is not stalled. A request_size of 0 goes straight to the stall rule.
    if (t.request_size > 0 && !t.answer_started && ulnow >= t.request_size) {
        if (!t.request_sent) t.request_sent = now;
        if (t.answer_within.count() > 0 && now - *t.request_sent > t.answer_within) {
            t.no_answer = true;
            return true;
        }
        return false;
    }
    // A zero stall_after turns the stall rule off.
    if (t.stall_after.count() > 0 && now - t.last_moved > t.stall_after) {
        t.stalled = true;
        return true;
    }
    return false;
}

int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (over_time(*t, dlnow, ulnow)) return 1;
    if (!t->progress) return 0;
    Progress p{static_cast<std::uint64_t>(ulnow), static_cast<std::uint64_t>(ultotal),
               static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal)};
    // A false return from the caller's callback sets cancelled, so send reports a cancel rather
    // than libcurl's generic abort.
    if (!(*t->progress)(p)) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// "a:443:127.0.0.1:8443;b:443:127.0.0.1:9443" → one entry per mapping.
List connect_to_list() {
    List list;
    const char* env = std::getenv("BRIVET_CONNECT_TO");
    if (!env) return list;
    std::string_view rest(env);
    // Splits on ";", trims each entry and skips empty ones, so "a:443:x:1; ;" gives a single
    // entry.
    while (!rest.empty()) {
        auto semi = rest.find(';');
        std::string_view entry = trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        if (!entry.empty()) append(list, std::string(entry));
    }
    return list;
}

bool is_upload_method(std::string_view method) { return method == "PUT" || method == "POST" || method == "PATCH"; }

}  // namespace

// The first match in arrival order; on_header has already lowered the stored names.
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (eq_ignore_ascii_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

bool is_output_write_error(const Error& error) { return error.kind() == ErrorKind::write_failed; }

bool is_body_read_error(const Error& error) { return error.kind() == ErrorKind::incomplete; }

bool is_size_limit_error(const Error& error) { return error.kind() == ErrorKind::too_large; }

std::string url_host(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        return std::string(rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

// Every other byte becomes "%" and two upper-case hex digits, so a space gives %20 and the two
// UTF-8 bytes of "é" give %C3%A9.
std::string percent_encode(std::string_view bytes, bool keep_slash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || (keep_slash && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

Result<Response> send(const Request& request) {
    global_init();
    const std::string host = url_host(request.url);
    Easy easy(curl_easy_init());
    if (!easy) return failf("could not start a request to {}", host);
    CURL* h = easy.get();

    Transfer t;
    t.easy = h;
    t.output_fd = request.output_fd;
    t.max_bytes = request.max_bytes;

    // Kept open until send returns because on_read reads from it during curl_easy_perform; fstat
    // supplies the length sent as Content-Length.
    UniqueFd body_file;
    curl_off_t body_size = static_cast<curl_off_t>(request.body.size());
    if (request.body_file) {
        body_file.reset(::open(request.body_file->c_str(), O_RDONLY | O_CLOEXEC));
        if (!body_file) return fail_os(fmt::format("could not read {}", request.body_file->string()));
        struct stat st {};
        if (::fstat(body_file.get(), &st) != 0)
            return fail_os(fmt::format("could not read {}", request.body_file->string()));
        body_size = st.st_size;
        t.body_fd = body_file.get();
    } else {
        t.body = request.body;
    }

    // libcurl writes its detailed message here on failure; as a local it outlives
    // curl_easy_perform.
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // Without NOSIGNAL, libcurl may use signals for its time-outs, which does not work when
    // several threads send at once.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = std::getenv("BRIVET_CA_BUNDLE"); bundle && *bundle) {
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
    }
    // Kept as a local because libcurl reads the list during curl_easy_perform.
    List connect_to = connect_to_list();
    if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    if (request.timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    // Lets libcurl refuse an answer whose announced length is already over the limit; on_body
    // still counts the bytes of answers that announce no length.
    if (request.max_bytes != 0) {
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    }

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (request.progress) t.progress = &request.progress;
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    // PUT, POST and PATCH count as having a body even when it is empty, so an empty PUT still goes
    // out as an upload of length zero, and its request_size of 0 keeps it under the stall rule.
    const bool has_body = request.body_file.has_value() || !request.body.empty() || is_upload_method(request.method);
    t.stall_after = request.stall_after;
    t.answer_within = request.answer_within;
    // HEAD sends no body, so its answer is held to the stall rule from the start.
    t.request_size = has_body && request.method != "HEAD" ? body_size : 0;
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (has_body) {
        // Every body goes through the read callback with a known length, so
        // libcurl adds neither a Content-Type nor chunked encoding.
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, body_size);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        // CURLOPT_UPLOAD alone sends a PUT, so any other method that has a body replaces the verb.
        if (request.method != "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    List headers;
    bool has_expect = false;
    for (const auto& hd : request.headers) {
        if (eq_ignore_ascii_case(hd.name, "expect")) has_expect = true;
        // "Name;" is libcurl's spelling of a header with an empty value.
        if (!append(headers, hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value)) {
            return failf("could not start a request to {}", host);
        }
    }
    // An empty "Expect:" keeps libcurl from adding "Expect: 100-continue" and waiting for the peer
    // before it sends the body; an Expect header the caller sets is sent as given.
    if (!has_expect) append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    log::debug("brivet::http", "{} {}", request.method, host);
    CURLcode rc = curl_easy_perform(h);
    // A callback's abort leaves only a generic libcurl code, so the flags are checked in a fixed
    // order (size limit, cancel, no answer, output write, body read), and the first that holds
    // names the error.
    if (rc != CURLE_OK) {
        if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
            return failf(ErrorKind::too_large, "the answer from {} is larger than {} bytes", host, request.max_bytes);
        }
        if (t.cancelled) return failf(ErrorKind::cancelled, "the transfer with {} was cancelled", host);
        if (t.no_answer) {
            return failf(ErrorKind::timed_out, "request to {} failed: no answer within {} s of sending the request",
                         host, request.answer_within.count());
        }
        if (t.output_errno != 0) {
            return fail(Error::os(t.output_errno).context("could not write the download").as(ErrorKind::write_failed));
        }
        if (t.body_errno != 0) {
            return fail(Error::os(t.body_errno).context(fmt::format("could not read {}", request.body_file->string())));
        }
        std::string detail = t.stalled   ? fmt::format("nothing moved for {} s", request.stall_after.count())
                             : errbuf[0] ? std::string(trim(errbuf))
                                         : curl_easy_strerror(rc);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // The answer began but its body did not arrive whole.
        if (status != 0) {
            return fail(
                Error(detail, ErrorKind::incomplete).context(fmt::format("the answer from {} broke off", host)));
        }
        // A stall ends through the progress callback's abort, so it is counted as a time-out
        // alongside libcurl's own.
        const bool timed_out = t.stalled || rc == CURLE_OPERATION_TIMEDOUT;
        return failf(timed_out ? ErrorKind::timed_out : ErrorKind::other, "request to {} failed: {}", host, detail);
    }
    // The final status is read only after success; on_body reads it during the transfer for its
    // own check.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.response.status);
    return std::move(t.response);
}

// A failed send passes through unchanged. An answer outside 2xx becomes a peer_error that names
// only the host, and its response is dropped.
Result<Response> send_expect_success(const Request& request) {
    auto response = send(request);
    if (!response) return response;
    if (!response->ok()) {
        return failf(ErrorKind::peer_error, "{} answered HTTP {}", url_host(request.url), response->status);
    }
    return response;
}

}  // namespace brivet::http
