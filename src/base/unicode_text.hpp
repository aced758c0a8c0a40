// UTF-8 decoding and Unicode White_Space, for the places that read names and
// settings written by people.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brivet {

struct DecodedChar {
    char32_t cp;
    std::size_t len;  // bytes it took
};

// Decodes one well-formed UTF-8 sequence at the front of `s`; none for an
// empty, ill-formed or cut-off sequence.
std::optional<DecodedChar> decode_utf8_char(std::string_view s);

// The character at the front of a non-empty `s`; a byte that starts no
// well-formed sequence reads as itself (its value as the code point), one
// byte long. For texts that are shown or filtered character by character.
DecodedChar decode_utf8_char_or_byte(std::string_view s);

// Whether bytes are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// Bytes as UTF-8 text, each maximal ill-formed subsequence replaced by one
// U+FFFD (Unicode's recommended practice). `utf8_lossy` in
// base/utf8_lossy.hpp replaces each stray byte instead.
std::string utf8_lossy_by_sequence(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// The text without leading and trailing Unicode White_Space characters;
// ill-formed bytes count as text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace brivet
