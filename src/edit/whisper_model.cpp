/*
 * Fetches and checks the Whisper model. whisper_model_source starts from the pinned address and
 * checksum, and each can be replaced by a non-empty environment variable. download_model writes
 * every response into one temporary file beside the target and follows https redirects. It then
 * syncs, hashes and renames that file only when its hash matches. TempFileGuard deletes the
 * temporary file on every early return. model_is_verified and download_model share sha1_of_file,
 * so an installed file and a fresh download are judged by the same hex digest.
 */
#include "edit/whisper_model.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "base/http.hpp"
#include "base/unique_fd.hpp"

namespace brivet::edit {
namespace fs = std::filesystem;
namespace {

// The hop counter starts at 0 and a redirect is followed only while it is below this. Hops 0 to 4
// can each be followed, so up to six requests are made, and a redirect answered at hop 5 ends in
// the HTTP status error.
constexpr int kMaxRedirects = 5;
// 1 << 30 bytes, 1 GiB, passed to every request of the download as its byte limit.
constexpr std::size_t kMaxModelBytes = std::size_t{1} << 30;

// Removes a temporary file unless it was kept.
struct TempFileGuard {
    fs::path path;
    // The error_code overload keeps a failed removal from throwing out of a destructor. An empty
    // path marks the file as kept.
    ~TempFileGuard() {
        if (!path.empty()) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
};

// The address a redirect points to: an absolute https address, or a path on
// the same origin. Anything else is refused.
Result<std::string> redirect_target(const std::string& from, const std::string& location) {
    if (location.starts_with("https://")) return location;
    // "//" is excluded because a protocol-relative address names another host, not a path on this
    // origin.
    if (location.starts_with("/") && !location.starts_with("//")) {
        auto scheme_end = from.find("://");
        auto path_start = from.find('/', scheme_end + 3);
        return from.substr(0, path_start) + location;
    }
    return failf("refusing a redirect of {} to a non-https address", http::url_host(from));
}

}  // namespace

ModelSource whisper_model_source() {
    ModelSource s{kWhisperModelUrl, kWhisperModelSha1};
    // Each variable is checked on its own, so overriding only the address keeps the pinned
    // checksum.
    if (const char* url = std::getenv("BRIVET_WHISPER_MODEL_URL"); url && *url) s.url = url;
    if (const char* sha1 = std::getenv("BRIVET_WHISPER_MODEL_SHA1"); sha1 && *sha1) s.sha1 = sha1;
    return s;
}

Result<std::string> sha1_of_file(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail_os(fmt::format("could not read {}", file.string()));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return fail("could not start a SHA-1 digest");
    std::vector<unsigned char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        // An interrupted read is retried, not reported as a read failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail_os(fmt::format("could not read {}", file.string()));
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    std::string hex;
    // Two lower-case hex digits per byte, so the 20 bytes of SHA-1 give 40 characters, the form
    // ModelSource::sha1 is compared against.
    for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// A missing or unreadable file gives an error from sha1_of_file, which counts as not verified. The
// match is an exact string comparison.
bool model_is_verified(const fs::path& model, const std::string& sha1) {
    auto got = sha1_of_file(model);
    return got && *got == sha1;
}

Result<void> download_model(const ModelSource& source, const fs::path& model) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The hidden name carries the process id and the current milliseconds so concurrent or
    // repeated downloads do not meet. It sits in the model's own folder so the final rename stays
    // within one filesystem.
    TempFileGuard temp{model.parent_path() / fmt::format(".{}.part-{}-{}", model.filename().string(), ::getpid(), ms)};
    // O_EXCL refuses a name that already exists, and O_NOFOLLOW refuses a link, so only a freshly
    // created file is written.
    UniqueFd fd(::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return fail_os(fmt::format("could not create {}", temp.path.string()));

    // The model host answers with a redirect to its file store; the checksum,
    // not the address, vouches for the bytes, so https redirects are followed.
    std::string url = source.url;
    for (int hop = 0;; ++hop) {
        http::Request req;
        req.url = url;
        req.headers = {{"User-Agent", "Dulo-Whisper-Setup"}};
        req.output_fd = fd.get();
        req.max_bytes = kMaxModelBytes;
        auto resp = http::send(req);
        if (!resp) return fail(std::move(resp.error()).context("downloading the Whisper model failed"));
        if (resp->ok()) break;
        auto location = resp->header("location");
        if (resp->status >= 300 && resp->status < 400 && location && hop < kMaxRedirects) {
            auto next = redirect_target(url, *location);
            if (!next) return fail(std::move(next.error()).context("downloading the Whisper model failed"));
            url = *next;
            continue;
        }
        return failf("downloading the Whisper model failed: {} answered HTTP {}", http::url_host(url), resp->status);
    }
    // The bytes are synced before hashing and renaming, so the file put in place is the one that
    // was checked. Closing follows so the rename handles a finished file.
    if (::fsync(fd.get()) != 0) return fail_os(fmt::format("could not write {}", temp.path.string()));
    fd.reset();

    auto got = sha1_of_file(temp.path);
    if (!got) return fail(got.error());
    if (*got != source.sha1) {
        return failf("the downloaded Whisper model does not match its checksum (SHA-1 {}, expected {})", *got,
                     source.sha1);
    }
    if (::rename(temp.path.c_str(), model.c_str()) != 0) {
        return fail_os(fmt::format("could not write {}", model.string()));
    }
    // After the rename the temporary name no longer exists; clearing it stops the guard from
    // removing anything.
    temp.path.clear();
    return {};
}

}  // namespace brivet::edit
