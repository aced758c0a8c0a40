/*
 * Turns arbitrary bytes into valid UTF-8. Each character that decode_utf8_char accepts is copied
 * unchanged. Where decoding fails, one U+FFFD is written and ill_formed_length decides how many
 * bytes that replacement covers.
 */
#include "library/text.hpp"

#include <cstdint>
#include <optional>

#include "base/unicode_text.hpp"

namespace brivet {
namespace {

// The length of the longest prefix of s that could start a valid sequence:
// the maximal subpart that one U+FFFD replaces.
std::size_t ill_formed_length(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t c0 = b(0);
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        // Only the second byte gets a narrowed range: E0 needs A0 or more (no overlong forms), ED
        // at most 9F (no surrogates), F0 at least 90, and F4 at most 8F (nothing above U+10FFFF).
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i < len && i < s.size(); ++i) {
        std::uint8_t lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
        if (b(i) < lo_i || b(i) > hi_i) break;
    }
    // For E2 82 41 the loop stops at i = 2, so both bytes become one U+FFFD and 41 is decoded
    // next. A truncated E2 82 at the end also answers 2. The result is never 0, so lossy_utf8
    // always advances.
    return i;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (auto d = decode_utf8_char(bytes)) {
            out.append(bytes.substr(0, d->len));
            bytes.remove_prefix(d->len);
        } else {
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(ill_formed_length(bytes));
        }
    }
    return out;
}

}  // namespace brivet
