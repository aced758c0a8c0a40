/*
 * Converts the storage secret between its plain text and its stored form, which is the prefix
 * followed by the hex of the bytes the protector seals. It also swaps the secret for the mask on
 * the way to the pages. For a non-empty secret, protect_secret and unprotect_secret undo each
 * other. mask_secret and restore_masked_secret work as a pair, so a record that comes back from
 * the pages unchanged keeps the stored secret.
 */
#include "config/secret.hpp"

#include "base/files.hpp"
#include "base/unicode_text.hpp"

namespace brivet {
namespace {

// Reads two digits per byte, high digit first, in either case: "4a" gives 4*16+10 = 74. The
// reported position is the index of the bad digit itself.
Result<std::string> decode_hex(std::string_view digits) {
    if (digits.size() % 2 != 0) return fail("odd number of digits");
    std::string out;
    out.reserve(digits.size() / 2);
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = value(digits[i]);
        if (hi < 0) return failf("invalid character at position {}", i);
        int lo = value(digits[i + 1]);
        if (lo < 0) return failf("invalid character at position {}", i + 1);
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string encode_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

}  // namespace

Result<std::string> protect_secret(std::string_view plain, const platform::SecretProtector& protector) {
    if (plain.empty()) return std::string();
    // A prefixed text counts as already sealed, so saving a record a second time does not seal its
    // secret twice.
    if (plain.starts_with(stored_secret_prefix)) return std::string(plain);
    auto sealed = protector.protect(plain);
    if (!sealed) return fail(std::move(sealed.error()).context("protecting the secret failed"));
    return std::string(stored_secret_prefix) + encode_hex(*sealed);
}

Result<std::string> unprotect_secret(std::string_view stored, const platform::SecretProtector& protector) {
    if (stored.empty()) return std::string();
    if (!stored.starts_with(stored_secret_prefix)) return std::string(stored);
    auto bytes = decode_hex(stored.substr(stored_secret_prefix.size()));
    if (!bytes) return fail(std::move(bytes.error()).context("stored secret is not valid hex"));
    // A bare prefix decodes to no bytes and is refused rather than passed to the protector.
    if (bytes->empty()) return fail("stored secret is empty");
    auto plain = protector.unprotect(*bytes);
    if (!plain) {
        return fail(std::move(plain.error())
                        .context("could not decrypt the stored secret \u2014 it belongs to a different user account"));
    }
    if (!is_valid_utf8(*plain)) {
        return fail(Error("invalid utf-8 sequence").context("decrypted secret is not valid UTF-8"));
    }
    return std::move(*plain);
}

Config mask_secret(Config config) {
    if (!config.cloud.secret_access_key.empty()) config.cloud.secret_access_key = std::string(secret_mask);
    return config;
}

// A secret the pages left alone comes back as the mask. Any other text, including an empty one,
// replaces the stored secret.
void restore_masked_secret(CloudConfig& incoming, const CloudConfig& stored) {
    if (incoming.secret_access_key == secret_mask) incoming.secret_access_key = stored.secret_access_key;
}

}  // namespace brivet
