/*
 * Checks the string helpers from text_rules on names and titles: ASCII case-insensitive equality,
 * matching an executable name with or without its .exe ending, repeated suffix stripping, Unicode
 * white-space trimming and Unicode lower-casing that replaces invalid bytes.
 */
#include "detect/text_rules.hpp"

#include <gtest/gtest.h>

namespace brivet::detect {
namespace {

// The trailing-space case must fail on length alone, and '[' (0x5B) and '{' (0x7B) differ by the
// same 0x20 bit as ASCII letter cases, so folding must touch letters only.
TEST(TextRules, AsciiCaseComparisonChecksLengthThenFoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Notepad.exe", "notepad.EXE", true},
        {"notepad.exe", "notepad.exe ", false},
        {"\xc3\x84pp", "\xc3\xa4pp", false},  // non-ASCII letters compare as bytes
        {"[", "{", false},
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Order matters: a second argument without .exe matches a first that has it, in any case
// (Discord.EXE and discord), but not the reverse, and an empty second argument never matches a
// bare .exe.
TEST(TextRules, ConfiguredNameMatchesWithOrWithoutExeEnding) {
    EXPECT_TRUE(exe_name_matches("Game.exe", "game.exe"));
    EXPECT_TRUE(exe_name_matches("Discord.exe", "Discord"));
    EXPECT_TRUE(exe_name_matches("Discord.EXE", "discord"));
    EXPECT_TRUE(exe_name_matches("discord", "Discord"));
    EXPECT_FALSE(exe_name_matches("Discord", "Discord.exe"));
    EXPECT_FALSE(exe_name_matches(".exe", ""));
    EXPECT_FALSE(exe_name_matches("game.exe", "game2.exe"));
}

// Stripping repeats while the exact, case-sensitive suffix remains: a.exe.exe loses both endings,
// while a.exe.EXE is untouched by .exe and the .EXE pass removes just one ending.
TEST(TextRules, StripTrailingRemovesEveryExactSuffix) {
    EXPECT_EQ(strip_trailing("a.exe.exe", ".exe"), "a");
    EXPECT_EQ(strip_trailing("Game.Exe", ".exe"), "Game.Exe");
    EXPECT_EQ(strip_trailing(strip_trailing("a.exe.EXE", ".exe"), ".EXE"), "a.exe");
    EXPECT_EQ(strip_trailing("GAME.EXE", ".exe"), "GAME.EXE");
}

// An invalid byte such as 0xFF stays as it is while the spaces around it go, and an all-space
// input trims to empty.
TEST(TextRules, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode_space("  a b\t\n"), "a b");
    EXPECT_EQ(trim_unicode_space("\xc2\xa0\xe3\x80\x80Game\xe2\x80\x83"), "Game");  // NBSP, ideographic, em space
    EXPECT_EQ(trim_unicode_space("\xe2\x80\x8bX"), "\xe2\x80\x8bX");  // zero width space is no white space
    EXPECT_EQ(trim_unicode_space(" \xff "), "\xff");
    EXPECT_EQ(trim_unicode_space("   "), "");
}

// Lower-casing reaches past ASCII (Ä to ä, Σ to σ), and a byte that is not valid UTF-8, or a
// sequence cut short at the end, becomes U+FFFD.
TEST(TextRules, LowerCasesAllOfUnicodeAndReplacesInvalidBytes) {
    EXPECT_EQ(lower_unicode("Counter-Strike \xc3\x84\xce\xa3"), "counter-strike \xc3\xa4\xcf\x83");
    EXPECT_EQ(lower_unicode("A\xffZ"), "a\xef\xbf\xbdz");
    EXPECT_EQ(utf8_lossy("ok\xc3"), "ok\xef\xbf\xbd");
}

}  // namespace
}  // namespace brivet::detect
