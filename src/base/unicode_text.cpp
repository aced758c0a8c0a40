/*
 * Decodes and encodes UTF-8 within the well-formed ranges: the first byte fixes the length and
 * narrows the second byte's range, which excludes overlong forms, surrogates and values above
 * U+10FFFF. decode_utf8_char is the single check that validation, both lossy converters and
 * trimming build on; the two lossy converters differ only in how many bytes each U+FFFD drops.
 */
#include "base/unicode_text.hpp"

#include <cstdint>

#include "base/utf8_lossy.hpp"

namespace brivet {

std::optional<DecodedChar> decode_utf8_char(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    if (s.empty()) return std::nullopt;
    std::uint8_t c0 = b(0);
    if (c0 < 0x80) return DecodedChar{c0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only encode overlong ASCII. The mask keeps the
    // payload bits, e.g. C3 A9 gives (0x03<<6)|0x29 = U+00E9.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        cp = c0 & 0x0F;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        cp = c0 & 0x07;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of s is not decoded, so a view that ends mid-character yields
    // none.
    if (s.size() < len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        // Only the second byte uses the narrowed range; later bytes are plain continuation bytes
        // from 80 to BF.
        std::uint8_t lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
        if (b(i) < lo_i || b(i) > hi_i) return std::nullopt;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    return DecodedChar{cp, len};
}

DecodedChar decode_utf8_char_or_byte(std::string_view s) {
    if (auto d = decode_utf8_char(s)) return *d;
    // Relies on s being non-empty; e.g. a lone 0xFF reads as U+00FF, one byte long.
    return DecodedChar{static_cast<std::uint8_t>(s[0]), 1};
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        auto d = decode_utf8_char(bytes);
        if (!d) return false;
        bytes.remove_prefix(d->len);
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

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
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        // A stray continuation byte or an invalid lead byte is a subsequence of its own.
        return 1;
    }
    // Counts the lead byte plus each following byte that stays in range, up to the first misfit or
    // the end. E.g. E2 82 41 gives 2, so one U+FFFD replaces E2 82 and 41 then reads as A; E0 80
    // gives 1, since 80 is below E0's A0 floor.
    std::size_t i = 1;
    for (; i < len && i < s.size(); ++i) {
        std::uint8_t lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
        if (b(i) < lo_i || b(i) > hi_i) break;
    }
    return i;
}

// Valid sequences are copied; at an ill-formed one, U+FFFD stands for the
// `skip(bytes)` bytes it drops.
template <class Skip>
std::string lossy(std::string_view bytes, Skip skip) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (auto d = decode_utf8_char(bytes)) {
            out.append(bytes.substr(0, d->len));
            bytes.remove_prefix(d->len);
        } else {
            out.append("\xEF\xBF\xBD");
            // Each skip function answers at least 1, so every pass shortens bytes and the loop
            // ends.
            bytes.remove_prefix(skip(bytes));
        }
    }
    return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    return lossy(bytes, [](std::string_view) { return std::size_t{1}; });
}

std::string utf8_lossy_by_sequence(std::string_view bytes) { return lossy(bytes, ill_formed_length); }

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
    // Leading: decode forwards.
    while (!text.empty()) {
        auto d = decode_utf8_char(text);
        if (!d || !is_unicode_space(d->cp)) break;
        text.remove_prefix(d->len);
    }
    // Trailing: step back to the start of the last character.
    while (!text.empty()) {
        // Walks back over continuation bytes to the nearest lead byte. It removes that character
        // only if it decodes to exactly the remaining bytes and is a space, so a stray trailing
        // byte stops the trim.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        auto d = decode_utf8_char(text.substr(start));
        if (!d || d->len != text.size() - start || !is_unicode_space(d->cp)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace brivet
