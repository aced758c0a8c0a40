#include <gtest/gtest.h>

#include "base/unicode_text.hpp"

namespace brivet {
namespace {

TEST(LibraryText, LossyUtf8ReplacesEachIllFormedSequence) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy_by_sequence(c.in), c.out) << c.in;
}

TEST(LibraryText, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode_space("   "), "");
    EXPECT_EQ(trim_unicode_space(" a b "), "a b");
    EXPECT_EQ(trim_unicode_space("\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8\t\n"), "x");  // NBSP, ideographic space, LS
    EXPECT_EQ(trim_unicode_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");              // zero-width space is not White_Space
    EXPECT_EQ(trim_unicode_space("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace brivet
