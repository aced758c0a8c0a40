/*
 * Wraps OpenSSL's one-shot SHA-256 and HMAC-SHA-256 into a fixed 32-byte Digest, writes digests as
 * lower-case hex, and hashes a file by streaming it through an EVP context.
 */
#include "cloud/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/unique_fd.hpp"

namespace brivet::cloud {

namespace {
// Lets unique_ptr free the context on every return path of sha256_file_hex.
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
}  // namespace

Digest sha256(std::string_view bytes) {
    Digest out{};
    unsigned int len = 0;
    // len is not used, because a SHA-256 digest is always 32 bytes, the size of Digest.
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

Digest hmac_sha256(std::string_view key, std::string_view message) {
    Digest out{};
    unsigned int len = 0;
    // OpenSSL takes the key length as int, hence the cast.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &len);
    return out;
}

std::string to_hex(const Digest& d) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : d) {
        // High nibble first, so the byte 0xA5 becomes "a5"; 32 bytes always give 64 characters.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail_os(fmt::format("could not open {}", path.string()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return failf("could not read {}", path.string());
    }
    // The file is read in 1 MiB pieces, so memory use does not grow with the file's size.
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0) {
            // A read interrupted by a signal is retried, not reported.
            if (errno == EINTR) continue;
            return fail_os(fmt::format("could not read {}", path.string()));
        }
        // Zero bytes means end of file; an empty file yields the hash of empty input.
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
    }
    Digest out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
    return to_hex(out);
}

}  // namespace brivet::cloud
