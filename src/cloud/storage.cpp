/*
 * Carries out the bucket operations over signed HTTP requests. Each operation builds a Call with
 * make_call and fills in whatever it needs: a payload hash, a body file, an output descriptor or a
 * size cap. send_signed signs the Call through sign_request and hands it to http::send, and
 * storage_request adds the shared rule that turns transport failures and non-2xx answers into
 * messages. Most operations first refuse when cloud_is_configured is false. A download lands in a
 * temporary file in the hidden data folder, moves to a free numbered clip name and then gets an
 * upload marker, while key_from_url maps the URLs these operations hand out back to object keys.
 */
#include "cloud/storage.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_move.hpp"
#include "base/files.hpp"
#include "base/http.hpp"
#include "base/unicode_text.hpp"
#include "base/unique_fd.hpp"
#include "cloud/endpoint.hpp"
#include "cloud/listing.hpp"
#include "cloud/upload_marker.hpp"
#include "library/clip_layout.hpp"

namespace brivet::cloud {

namespace fs = std::filesystem;

namespace {

// Passed as max_bytes for the listing and connection-test requests; a body past it ends in a
// size-limit error, which list_objects words as an unreadable listing.
constexpr std::size_t listing_max_bytes = 10 * 1024 * 1024;

// One storage request before signing: the method, the encoded path, the query pairs, and how its
// body is sent or its answer received.
struct Call {
    std::string method;
    std::string uri;
    QueryPairs pairs;
    // Defaults to the SHA-256 of an empty body, which fits the GET and DELETE calls here;
    // upload_object replaces it with the file's hash.
    std::string payload_hash = std::string(empty_payload_sha256);
    std::optional<std::string> content_type;
    std::optional<fs::path> body_file;
    int output_fd = -1;
    std::size_t max_bytes = 0;
};

// Every other field keeps its default, so callers set only what their request needs.
Call make_call(std::string method, std::string uri, QueryPairs pairs = {}) {
    Call call;
    call.method = std::move(method);
    call.uri = std::move(uri);
    call.pairs = std::move(pairs);
    return call;
}

// Signs and sends one request. The Host header is set to the signed host
// (libcurl would leave out an explicit default port).
Result<http::Response> send_signed(const CloudConfig& cfg, const Call& call) {
    // The content type is signed as well as sent, so the signature covers exactly the header added
    // below; a signed header whose sent value differs makes the server reject the signature.
    const SignedRequest signed_req =
        sign_request(cfg, call.method, call.uri, call.pairs, call.payload_hash,
                     call.content_type ? std::optional<std::string_view>(*call.content_type) : std::nullopt);
    http::Request req;
    req.method = call.method;
    req.url = signed_req.url;
    req.headers = {{"Host", cloud_host(cfg)},
                   {"Authorization", signed_req.authorization},
                   {"x-amz-content-sha256", signed_req.content_sha256},
                   {"x-amz-date", signed_req.amz_date}};
    if (call.content_type) req.headers.push_back({"content-type", *call.content_type});
    req.body_file = call.body_file;
    req.output_fd = call.output_fd;
    req.max_bytes = call.max_bytes;
    return http::send(req);
}

// The outcome rule of every storage request: a 2xx answer goes on, another
// status is the status text, a transport failure "{word} failed: {}".
Result<http::Response> storage_request(const CloudConfig& cfg, const Call& call, std::string_view word) {
    auto resp = send_signed(cfg, call);
    if (!resp) return failf("{} failed: {:#}", word, resp.error());
    if (!resp->ok()) return fail(http_status_message(resp->status, word));
    return resp;
}

// Rejects C0 controls, DEL and C1 controls, the soft hyphen, zero-width and direction marks, line
// and paragraph separators, bidi embedding controls, invisible operators, the byte order mark and
// the interlinear annotation characters.
bool is_printable_for_debug(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
        c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) {
        return false;
    }
    return true;
}

// A character as the debug form shows it: in single quotes, with escapes.
std::string debug_char(char32_t c, std::string_view utf8) {
    switch (c) {
        case '\'':
            return "'\\''";
        case '\\':
            return "'\\\\'";
        case '\t':
            return "'\\t'";
        case '\r':
            return "'\\r'";
        case '\n':
            return "'\\n'";
        case 0:
            return "'\\0'";
        default:
            break;
    }
    if (!is_printable_for_debug(c)) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
    return "'" + std::string(utf8) + "'";
}

}  // namespace

// Works per decoded character, not per byte: "My clip é" becomes "My-clip--", the two-byte é
// giving a single "-".
std::string slug_chars(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        auto [cp, len] = decode_utf8_char_or_byte(text);
        const bool keep = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
        out.push_back(keep ? static_cast<char>(cp) : '-');
        text.remove_prefix(len);
    }
    return out;
}

// The digest covers only the stem and the byte size, so two clips with the same stem and size get
// the same key. A failed stat leaves the size at 0. For stem "raid" and size 1234, the text
// "raid-1234" is hashed and the key is the first 10 hex digits, then "/raid.mp4".
std::string clip_object_key(const fs::path& clip) {
    const std::string stem = clip_stem_text(clip).value_or("clip");
    std::uint64_t size = 0;
    struct stat st {};
    if (::stat(clip.c_str(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
    const std::string digest = sha256_hex(fmt::format("{}-{}", stem, size)).substr(0, 10);
    return digest + "/" + slug_chars(stem) + ".mp4";
}

// A 401 gets the same text as a 403. Any status not listed falls to the default, e.g. 500 with
// word "upload" gives "upload rejected with HTTP 500".
std::string http_status_message(long status, std::string_view word) {
    switch (status) {
        case 301:
        case 307:
            return fmt::format("{} redirected ({}). The region does not match the bucket.", word, status);
        case 400:
            return fmt::format("{} rejected (400). Check the region \u2014 R2 wants \"auto\".", word);
        case 401:
        case 403:
            return fmt::format("{} rejected (403). Access key, secret, or bucket permissions are wrong.", word);
        case 404:
            return fmt::format("{} rejected (404). The bucket or endpoint host does not exist.", word);
        default:
            return fmt::format("{} rejected with HTTP {}", word, status);
    }
}

Result<std::string> upload_object(const CloudConfig& cfg, const fs::path& clip, std::string_view key) {
    if (!cloud_is_configured(cfg)) return fail("cloud upload is not configured");
    // Hashed in a first pass and streamed in a second, so a clip never has
    // to fit in memory.
    auto hash = sha256_file_hex(clip);
    if (!hash) return fail(hash.error());
    Call call = make_call("PUT", object_path(cfg, key));
    call.payload_hash = *hash;
    call.content_type = "video/mp4";
    call.body_file = clip;
    // The response body is dropped; the result is the URL that object_url builds from the key, not
    // anything the server sent back.
    if (auto resp = storage_request(cfg, call, "upload"); !resp) return fail(resp.error());
    return object_url(cfg, key);
}

// Reads the bucket a page at a time with up to 1000 keys each. The continuation token of each page
// goes into the next request, and the loop ends at the first page without one.
Result<std::vector<CloudObject>> list_objects(const CloudConfig& cfg) {
    if (!cloud_is_configured(cfg)) return fail("cloud storage is not configured");
    std::vector<CloudObject> result;
    std::optional<std::string> token;
    for (;;) {
        Call call = make_call("GET", bucket_path(cfg), {{"list-type", "2"}, {"max-keys", "1000"}});
        if (token) call.pairs.emplace_back("continuation-token", *token);
        call.max_bytes = listing_max_bytes;
        auto resp = send_signed(cfg, call);
        if (!resp) {
            // An over-long body is reported as an unreadable listing rather than as a failed
            // request.
            if (http::is_size_limit_error(resp.error())) {
                return fail(resp.error().context("could not read the bucket listing"));
            }
            return failf("listing failed: {:#}", resp.error());
        }
        if (!resp->ok()) return fail(http_status_message(resp->status, "listing"));
        // The body must be valid UTF-8 before it is parsed; otherwise the whole listing fails.
        if (!is_valid_utf8(resp->body)) {
            return fail(Error("the listing is not valid UTF-8").context("could not read the bucket listing"));
        }
        ListingPage page = parse_listing_page(resp->body);
        for (auto& o : page.objects) {
            CloudObject obj;
            obj.name = object_display_name(o.key);
            obj.url = object_url(cfg, o.key);
            obj.size_bytes = o.size_bytes;
            obj.modified = o.modified;
            // The key is moved only after the name and URL have been derived from it.
            obj.key = std::move(o.key);
            result.push_back(std::move(obj));
        }
        if (!page.next_token) break;
        token = std::move(page.next_token);
    }
    // Newest first by modified time; the stable sort keeps objects with equal times in the order
    // the pages gave them.
    std::stable_sort(result.begin(), result.end(),
                     [](const CloudObject& a, const CloudObject& b) { return a.modified > b.modified; });
    return result;
}

// A single DELETE; only the status matters, not the body.
Result<void> delete_object(const CloudConfig& cfg, std::string_view key) {
    if (!cloud_is_configured(cfg)) return fail("cloud storage is not configured");
    Call call = make_call("DELETE", object_path(cfg, key));
    if (auto resp = storage_request(cfg, call, "delete"); !resp) return fail(resp.error());
    return {};
}

// Slashes, backslashes, C0 and C1 controls and DEL are dropped, and every other sequence is copied
// byte for byte, e.g. "a/b\n.mp4" gives "ab.mp4" and "//" gives "clip".
std::string clean_download_name(std::string_view display_name) {
    std::string out;
    while (!display_name.empty()) {
        auto [cp, len] = decode_utf8_char_or_byte(display_name);
        const bool drop = cp == '/' || cp == '\\' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (!drop) out.append(display_name.substr(0, len));
        display_name.remove_prefix(len);
    }
    return out.empty() ? std::string("clip") : out;
}

Result<fs::path> download_object(const CloudConfig& cfg, std::string_view key, const fs::path& folder) {
    if (!cloud_is_configured(cfg)) return fail("cloud storage is not configured");
    std::error_code ignored;
    // A failure here is ignored; if the folder really is missing, the open below fails and reports
    // it.
    fs::create_directories(folder, ignored);
    const std::string name = clean_download_name(object_display_name(key));
    // Write failures name the clip's own path, whatever temporary name the
    // bytes had on their way.
    fs::path target = folder / numbered_clip_name(name, 1);
    const auto could_not_write = [&](Error e) {
        return fail(std::move(e).context(fmt::format("could not write {}", target.string())));
    };

    // The object arrives under a temporary name in the hidden data folder and
    // is moved to a free clip name only when complete, so no half-written
    // clip ever shows in the clip folder.
    const fs::path hidden = folder / kDataFolderName;
    fs::create_directories(hidden, ignored);
    const fs::path temp = hidden / (".download-" + random_name_suffix() + ".part");
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a link
    // at that name.
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return could_not_write(Error::last_os());
    auto remove_temp = [&] { ::unlink(temp.c_str()); };

    Call call = make_call("GET", object_path(cfg, key));
    call.output_fd = out.get();
    auto resp = send_signed(cfg, call);
    if (!resp) {
        remove_temp();
        Error& e = resp.error();
        // Write failures on the descriptor are reported against the clip's path with their OS
        // code; read failures of the body get their own context.
        if (http::is_output_write_error(e)) return could_not_write(Error::os(e.os_code()));
        if (http::is_body_read_error(e)) return fail(std::move(e).context("could not read the object body"));
        return failf("download failed: {:#}", e);
    }
    if (!resp->ok()) {
        remove_temp();
        return fail(http_status_message(resp->status, "download"));
    }
    // The bytes are flushed before the move, so the clip name never appears over data that is not
    // yet on disk.
    if (::fsync(out.get()) != 0) {
        auto e = Error::last_os();
        remove_temp();
        return could_not_write(std::move(e));
    }
    out.reset();

    // Tries name 1, then 2, 3 and so on; move_file_no_replace never overwrites, and any outcome
    // other than moved or source_missing means the name is taken.
    for (unsigned counter = 2;; ++counter) {
        auto moved = move_file_no_replace(temp, target);
        if (!moved || *moved == MoveOutcome::source_missing) {
            remove_temp();
            return could_not_write(moved ? Error::os(ENOENT) : std::move(moved.error()));
        }
        if (*moved == MoveOutcome::moved) break;
        target = folder / numbered_clip_name(name, counter);
    }
    (void)write_upload_marker(target, object_url(cfg, key));
    return target;
}

// Checks in order: the bucket, the host, each host character, a "..." in the host, both keys, and
// finally a one-key listing; the first failure is returned.
Result<std::string> test_connection(const CloudConfig& cfg) {
    const std::string bucket = cloud_bucket(cfg);
    if (bucket.empty()) return fail("Bucket is empty.");
    const std::string host = cloud_host(cfg);
    // A host equal to bare_r2_suffix() is refused just like an empty one.
    if (host.empty() || host == bare_r2_suffix()) return fail("Set either an endpoint host or an R2 account id.");
    for (std::string_view rest = host; !rest.empty();) {
        auto [cp, len] = decode_utf8_char_or_byte(rest);
        const bool allowed = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
                             cp == '-' || cp == '.' || cp == ':';
        if (!allowed) {
            // U+2026 (a single ellipsis character) gets the shortened-endpoint text instead of the
            // invalid-character one.
            if (cp == 0x2026) {
                return failf(
                    "The endpoint looks shortened ({}). Copy the full S3 API URL from your R2 bucket's settings, not "
                    "the abbreviated one shown on screen.",
                    host);
            }
            return failf("The endpoint contains an invalid character {}: {}", debug_char(cp, rest.substr(0, len)),
                         host);
        }
        rest.remove_prefix(len);
    }
    // Three ASCII dots pass the character check, since "." is allowed, so they are looked for
    // separately.
    if (host.find("...") != std::string::npos) {
        return failf("The endpoint looks shortened ({}). Copy the full S3 API URL from your R2 bucket's settings.",
                     host);
    }
    // Keys made only of whitespace count as empty.
    if (trim_unicode_space(cfg.access_key_id).empty() || trim_unicode_space(cfg.secret_access_key).empty()) {
        return fail("Access key id and secret access key are both required.");
    }
    // max-keys 1 keeps the probe small; any 2xx answer counts as connected.
    Call call = make_call("GET", bucket_path(cfg), {{"list-type", "2"}, {"max-keys", "1"}});
    call.max_bytes = listing_max_bytes;
    auto resp = send_signed(cfg, call);
    if (!resp) return failf("Could not reach {}: {:#}", host, resp.error());
    if (!resp->ok()) return fail(http_status_message(resp->status, "connection"));
    return fmt::format("Connected to {} on {}", bucket, host);
}

Result<std::string> presign_get(const CloudConfig& cfg, std::string_view key, std::uint32_t lifetime_secs) {
    if (!cloud_is_configured(cfg)) return fail("cloud storage is not configured");
    // Signed with the system clock at the time of the call.
    return presign_get_at(cloud_host(cfg), object_path(cfg, key), credentials_of(cfg), amz_timestamps(), lifetime_secs);
}

Result<std::string> play_url(const CloudConfig& cfg, std::string_view key) {
    if (!cfg.public_base_url.empty()) return object_url(cfg, key);
    // Without a public base URL, the link is presigned and valid for one hour (3600 s).
    return presign_get(cfg, key, 3600);
}

std::optional<std::string> key_from_url(const CloudConfig& cfg, std::string_view url) {
    // The query is cut off first, so a presigned link maps to the same key as the plain one.
    url = url.substr(0, url.find('?'));
    if (!cfg.public_base_url.empty()) {
        std::string_view base = cfg.public_base_url;
        while (base.ends_with('/')) base.remove_suffix(1);
        // With base "B/" and url "B//abc/x.mp4?sig", the trailing and leading slashes are trimmed
        // and the key is "abc/x.mp4"; percent-escapes are not decoded.
        if (url.starts_with(base)) {
            std::string_view rest = url.substr(base.size());
            while (rest.starts_with('/')) rest.remove_prefix(1);
            return std::string(rest);
        }
    }
    const std::string prefix = "https://" + cloud_host(cfg) + "/" + cloud_bucket(cfg) + "/";
    if (url.starts_with(prefix)) return std::string(url.substr(prefix.size()));
    return std::nullopt;
}

}  // namespace brivet::cloud
