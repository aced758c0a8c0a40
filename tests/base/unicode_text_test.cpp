#include "base/unicode_text.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(UnicodeText, ValidUtf8) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {"", true},
             {"plain", true},
             {"h\xc3\xa9llo \xe6\xbc\xa2 \xf0\x9f\x8e\xae", true},
             {"\xff", false},
             {"\xc3", false},              // cut off
             {"\xc0\x80", false},          // overlong
             {"\xed\xa0\x80", false},      // a UTF-16 surrogate
             {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
             {"ok\x80", false},            // a stray continuation byte
         }) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    }
}

// Texts shown or filtered character by character read each stray byte as
// itself, so the bytes after it are not swallowed.
TEST(UnicodeText, CharacterOrByte) {
    struct Case {
        std::string_view bytes;
        char32_t cp;
        std::size_t len;
    };
    for (const Case& c : std::vector<Case>{
             {"a", U'a', 1},
             {"\xc3\xa9x", U'\u00e9', 2},
             {"\xe2\x80\xa6", U'\u2026', 3},
             {"\xf0\x9f\x8e\xae", U'\U0001F3AE', 4},
             {"\xc0\x80", 0xC0, 1},  // overlong: the byte alone
             {"\xe2\x80", 0xE2, 1},  // cut off
             {"\xe2x\xa6", 0xE2, 1},
             {"\x85", 0x85, 1},
         }) {
        const DecodedChar d = decode_utf8_char_or_byte(c.bytes);
        EXPECT_EQ(d.cp, c.cp) << c.bytes;
        EXPECT_EQ(d.len, c.len) << c.bytes;
    }
}

}  // namespace
}  // namespace brivet
