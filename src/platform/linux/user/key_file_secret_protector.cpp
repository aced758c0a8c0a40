// The secret is sealed with AES-256-GCM under a random 32-byte key of the
// user's own, kept in the user's configuration folder apart from the
// settings file. The sealed form is: version byte 1, 12-byte nonce,
// ciphertext, 16-byte tag.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "base/unique_fd.hpp"
#include "platform/secret_protector.hpp"
#include "platform/user_dirs.hpp"

namespace brivet::platform {
namespace {

// A sealed secret is 1 + 12 + n + 16 bytes, so a 5-byte secret seals to 34 bytes, and the smallest
// sealed form (an empty secret) is 29.
constexpr std::size_t key_size = 32;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
constexpr unsigned char format_version = 1;

using Key = std::array<unsigned char, key_size>;

// A deleter for unique_ptr, so the cipher context is freed on every return path of protect and
// unprotect.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Wipes the key from memory when it goes out of scope.
struct KeyGuard {
    Key key{};
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

// write may take fewer bytes than asked, so the loop advances past what was written; an
// interrupted call is retried and any other failure returns the OS error.
Result<void> write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Reads the key file; the error's root is ENOENT when it does not exist.
Result<void> read_key(const fs::path& path, Key& key) {
    // O_NOFOLLOW refuses a symbolic link in place of the key file; the open failure is kept as an
    // OS error, which lets protect see ENOENT and create the key.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail_os(fmt::format("could not read the secret key {}", path.string()));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_os(fmt::format("could not read the secret key {}", path.string()));
    // Only a regular file of exactly 32 bytes is accepted; a shorter or longer file is reported
    // rather than padded or cut.
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key_size)) {
        return failf("the secret key {} is not a {}-byte file", path.string(), key_size);
    }
    std::size_t got = 0;
    // Reads until all 32 bytes arrive, since read may return fewer; an end of file before that
    // counts as a failure.
    while (got < key_size) {
        ssize_t n = ::read(fd.get(), key.data() + got, key_size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failf("could not read the secret key {}", path.string());
        got += static_cast<std::size_t>(n);
    }
    return {};
}

// Creates the key file with a fresh random key, atomically and exclusively:
// the key is written to a private temporary file that is then linked to the
// final name, which fails when another process was first.
Result<void> create_key(const fs::path& path) {
    // The key's own folder is made with mkdir so that it gets mode 0700, while only its parents
    // come from create_directories; a failure there shows up as the mkdir failure.
    fs::path folder = path.parent_path();
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder.parent_path(), ec);
        // EEXIST is accepted because another process may create the folder between the exists
        // check and mkdir.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail_os(fmt::format("could not create {}", folder.string()));
        }
    }
    KeyGuard fresh;
    if (RAND_bytes(fresh.key.data(), static_cast<int>(key_size)) != 1) return fail("no random bytes for a new key");
    fs::path tmp = path;
    // The process id keeps two processes from sharing a temporary name; the unlink clears a
    // leftover from an earlier process with the same id so that the O_EXCL open can succeed.
    tmp += fmt::format(".new-{}", ::getpid());
    ::unlink(tmp.c_str());
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail_os(fmt::format("could not create the secret key {}", path.string()));
    auto context = fmt::format("could not create the secret key {}", path.string());
    if (auto w = write_all(fd.get(), fresh.key.data(), key_size); !w) {
        ::unlink(tmp.c_str());
        return fail(std::move(w.error()).context(context));
    }
    // The bytes are flushed to disk before the final name is linked to them.
    if (::fsync(fd.get()) != 0) {
        auto e = Error::last_os();
        ::unlink(tmp.c_str());
        return fail(std::move(e).context(context));
    }
    fd.reset();
    // link refuses an existing name, so the first process to link wins; errno is saved because the
    // following unlink may change it.
    int linked = ::link(tmp.c_str(), path.c_str());
    int link_errno = errno;
    ::unlink(tmp.c_str());
    // EEXIST counts as success: protect then rereads the file and uses the key that was linked
    // first.
    if (linked != 0 && link_errno != EEXIST) return fail(Error::os(link_errno).context(context));
    return {};
}

// Holds only the key path; each call reads the key from disk afresh, so a key created by another
// process is picked up.
class KeyFileSecretProtector final : public SecretProtector {
public:
    explicit KeyFileSecretProtector(fs::path key_file) : key_file_(std::move(key_file)) {}

    // Reads the user's key, creating it only when the file does not exist, and then seals with a
    // fresh random nonce, so sealing the same text twice gives different outputs.
    Result<std::string> protect(std::string_view plain) const override {
        KeyGuard k;
        auto have = read_key(key_file_, k.key);
        if (!have && have.error().os_code() == ENOENT) {
            if (auto made = create_key(key_file_); !made) return fail(std::move(made.error()));
            have = read_key(key_file_, k.key);
        }
        if (!have) return fail(std::move(have.error()));

        std::array<unsigned char, nonce_size> nonce{};
        if (RAND_bytes(nonce.data(), static_cast<int>(nonce_size)) != 1) return fail("no random bytes for a nonce");
        CipherCtx ctx(EVP_CIPHER_CTX_new());
        if (!ctx) return fail("could not set up the cipher");
        std::string out;
        out.push_back(static_cast<char>(format_version));
        out.append(reinterpret_cast<const char*>(nonce.data()), nonce_size);
        // body is 13, the offset where the ciphertext starts; GCM adds no padding, so the
        // ciphertext is as long as the plain text, Final writes nothing, and the tag lands at body
        // + plain.size(): for 5 plain bytes, ciphertext at 13..17 and tag at 18..33.
        std::size_t body = out.size();
        out.resize(body + plain.size() + tag_size);
        auto* dst = reinterpret_cast<unsigned char*>(out.data());
        int len = 0;
        // The cipher is chosen first, then the nonce length is set, and only then the key and
        // nonce are given, which is the order the two-step init needs.
        if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) != 1 ||
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k.key.data(), nonce.data()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), dst + body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), dst + body + len, &len) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                                dst + body + plain.size()) != 1) {
            // Wipes whatever part of the output was already written before returning the failure.
            OPENSSL_cleanse(out.data(), out.size());
            return fail("encryption failed");
        }
        return out;
    }

    // Rejects input shorter than 29 bytes or with another version byte; unlike protect, this never
    // creates a key, so a missing key file is an error.
    Result<std::string> unprotect(std::string_view sealed) const override {
        if (sealed.size() < 1 + nonce_size + tag_size || static_cast<unsigned char>(sealed[0]) != format_version) {
            return fail("the protected secret is not in a known form");
        }
        KeyGuard k;
        if (auto have = read_key(key_file_, k.key); !have) return fail(std::move(have.error()));
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
        const unsigned char* nonce = in + 1;
        const unsigned char* cipher = nonce + nonce_size;
        // For a 34-byte sealed value this is 34 - 1 - 12 - 16 = 5.
        std::size_t cipher_size = sealed.size() - 1 - nonce_size - tag_size;
        // The tag is copied out because setting it needs a writable pointer.
        std::string tag(sealed.substr(sealed.size() - tag_size));
        CipherCtx ctx(EVP_CIPHER_CTX_new());
        if (!ctx) return fail("could not set up the cipher");
        std::string plain(cipher_size, '\0');
        int len = 0;
        auto* dst = reinterpret_cast<unsigned char*>(plain.data());
        // The tag must be set before Final, which checks it; a wrong key or any altered byte makes
        // Final fail.
        bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1 &&
                  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k.key.data(), nonce) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), dst, &len, cipher, static_cast<int>(cipher_size)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), dst + len, &len) == 1;
        if (!ok) {
            // The decrypted bytes did not pass the tag check, so they are wiped and not returned.
            OPENSSL_cleanse(plain.data(), plain.size());
            return fail("the protected secret does not open with this user's key");
        }
        return plain;
    }

private:
    fs::path key_file_;
};

}  // namespace

// Lets a caller pick the key file; the file and its folder are created on the first protect.
std::unique_ptr<SecretProtector> key_file_secret_protector(fs::path key_file) {
    return std::make_unique<KeyFileSecretProtector>(std::move(key_file));
}

// The per-user key sits under the configuration base in the application's folder, apart from the
// settings file.
std::unique_ptr<SecretProtector> user_secret_protector() {
    return key_file_secret_protector(user_config_base() / "com.tamso.brivet" / "secret.key");
}

}  // namespace brivet::platform
