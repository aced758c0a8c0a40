/*
 * Checks how clip file names are built from a template, an optional game name and a clock time,
 * how names are cleaned and cut to fit a file name, where clips go by default and how a free path
 * is picked. Most cases pass the fixed time from `at` to clip_name_at; only ReadsTheLocalClock
 * goes through clip_name_from and the real clock. The file-system tests use ScratchDir for real
 * folders and files and ScopedEnv to set or remove TZ and HOME for one test.
 */
#include "save/clip_naming.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/files.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// std::tm counts years from 1900 and months from 0, so at(2025, 3, 7, ...) stores tm_year 125 and
// tm_mon 2; fields not set here stay zero.
std::tm at(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

// One template case: the template text, the game name (none when nullopt) and the whole expected
// name, ".mp4" included.
struct NameCase {
    const char* templ;
    std::optional<std::string> game;
    std::string expected;
};

class ClipName : public ::testing::TestWithParam<NameCase> {};

// Every case uses 2025-03-07 21:05:09, so expected dates read 2025-03-07 and times 21-05-09.
TEST_P(ClipName, FromTemplate) {
    const auto& c = GetParam();
    EXPECT_EQ(clip_name_at(c.templ, c.game, at(2025, 3, 7, 21, 5, 9)), c.expected);
}

// These cases show that an empty or blank template gives "Brivet {datetime}", a missing game also
// drops the " - " left beside it, the colon in a game name leaves a single space, a name with
// nothing usable left becomes "Brivet", a placeholder in other letter case ({Date}) stays as
// literal text, and leading dashes and the bytes around "x" in the second-to-last case are trimmed
// away.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipName,
    ::testing::Values(NameCase{"", std::nullopt, "Brivet 2025-03-07 21-05-09.mp4"},
                      NameCase{"   \t ", std::nullopt, "Brivet 2025-03-07 21-05-09.mp4"},
                      NameCase{"{game} - {date}", std::nullopt, "2025-03-07.mp4"},
                      NameCase{"{game} {time}", std::string("Half-Life: Alyx"), "Half-Life Alyx 21-05-09.mp4"},
                      NameCase{"???", std::nullopt, "Brivet.mp4"}, NameCase{"{Date}", std::nullopt, "{Date}.mp4"},
                      NameCase{"{datetime}", std::nullopt, "2025-03-07 21-05-09.mp4"},
                      NameCase{"{hour}{minute}{second}", std::nullopt, "210509.mp4"},
                      NameCase{"- _ x", std::nullopt, "_ x.mp4"},
                      NameCase{"\xC2\xB7-x_\xC2\xB7", std::nullopt, "x.mp4"},
                      NameCase{"{game}", std::string("Élite: Dangerous"), "Élite Dangerous.mp4"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Parts are zero-padded: month 1 and day 5 come out as 01 and 05, with no separators added between
// them.
TEST(ClipName, DatePartsRunTogether) {
    EXPECT_EQ(clip_name_at("{year}{month}{day}", std::nullopt, at(2026, 1, 5, 0, 0, 0)), "20260105.mp4");
}

// The cut is made before ".mp4" is added: 250 letters keep 200, and the name is 204 characters in
// all.
TEST(ClipName, CutAt200Characters) {
    const std::string long_text(250, 'a');
    EXPECT_EQ(clip_name_at(long_text, std::nullopt, at(2025, 3, 7, 21, 5, 9)), std::string(200, 'a') + ".mp4");
}

// A file name holds 255 bytes: long names in scripts of several bytes per
// character are cut between characters so that the name with " (n)", its
// side files and their temporary names still fit. Real files prove it.
TEST(ClipName, LongNonLatinNamesFitAFileName) {
    // The budget is 216 bytes of stem: 216 plus " (99999).user.json.tmp-0123456789abcdef" (39
    // bytes) is exactly 255, the longest derived name tried here.
    ScratchDir dir;
    const struct {
        const char* letter;  // one character in UTF-8
        size_t kept;         // how many of them the name keeps
    } cases[] = {
        {"a", 200},                // one byte: the character limit rules
        {"\xC3\xA9", 108},         // two bytes: 216 of 255 bytes
        {"\xE3\x82\xB2", 72},      // three bytes (katakana): 216
        {"\xF0\x9F\x8E\xAE", 54},  // four bytes (an emoji): 216
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        std::string text;
        for (int i = 0; i < 250; ++i) text += c.letter;
        const auto name = clip_name_at(text, std::nullopt, at(2025, 3, 7, 21, 5, 9));
        std::string expected;
        for (size_t i = 0; i < c.kept; ++i) expected += c.letter;
        EXPECT_EQ(name, expected + ".mp4");
        // Drops the four bytes of ".mp4" to get the stem that side files are named from.
        const std::string stem = name.substr(0, name.size() - 4);
        for (const std::string& derived :
             {stem + " (99999).mp4.tmp", stem + " (99999).user.json.tmp-0123456789abcdef"}) {
            // Each derived name is created as a real file, so a name longer than the file system
            // allows shows up as a failure with its byte count.
            auto made = create_file_exclusive(dir / derived, "");
            EXPECT_TRUE(made) << derived.size() << " bytes: " << (made ? "" : made.error().chained());
        }
    }
    // A three-byte character that would straddle the cut is left out whole.
    std::string mixed = "a";
    for (int i = 0; i < 83; ++i) mixed += "\xE3\x82\xB2";
    EXPECT_EQ(clip_name_at(mixed, std::nullopt, at(2025, 3, 7, 21, 5, 9)).size(), 1u + 71u * 3u + 4u);
}

// TZ is pinned so the local clock is defined; only the shape is checked: four digits starting "20"
// plus ".mp4" are 8 characters.
TEST(ClipName, ReadsTheLocalClock) {
    ScopedEnv tz("TZ", "UTC");
    const auto name = clip_name_from("{year}", std::nullopt);
    EXPECT_EQ(name.size(), 8u);
    EXPECT_TRUE(name.starts_with("20"));
}

// Each forbidden character or control byte becomes a space and the ends are trimmed, so the tab,
// the 0x01 byte and the trailing space go, while 0x7f and non-ASCII letters stay.
TEST(SanitizeFileName, ReplacesForbiddenAndControls) {
    EXPECT_EQ(sanitize_file_name("a\"b*c/d:e<f>g?h\\i|j"), "a b c d e f g h i j");
    EXPECT_EQ(sanitize_file_name("\ttab\x01x\x7f "), "tab x\x7f");
    EXPECT_EQ(sanitize_file_name("  Ünïcode  "), "Ünïcode");
}

// Videos/Dulo under HOME wins only when it is a directory: a plain file of that name still gives
// Videos/Brivet, and asking for the default never creates Videos/Brivet.
TEST(DefaultClipDir, PrefersExistingDuloFolder) {
    ScratchDir home;
    ScopedEnv h("HOME", home.path().string());
    EXPECT_EQ(default_clip_dir(), home.path() / "Videos" / "Brivet");
    std::filesystem::create_directories(home.path() / "Videos");
    testing::spit(home.path() / "Videos" / "Dulo", "a file, not a folder");
    EXPECT_EQ(default_clip_dir(), home.path() / "Videos" / "Brivet");
    std::filesystem::remove(home.path() / "Videos" / "Dulo");
    std::filesystem::create_directories(home.path() / "Videos" / "Dulo");
    EXPECT_EQ(default_clip_dir(), home.path() / "Videos" / "Dulo");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Videos" / "Brivet"));
}

// Without HOME the same Videos/Brivet path is built under ".".
TEST(DefaultClipDir, NoHomeMeansCurrentFolder) {
    ScopedEnv h("HOME", std::nullopt);
    EXPECT_EQ(default_clip_dir(), std::filesystem::path(".") / "Videos" / "Brivet");
}

// The bare name is used while free; after that the number goes before ".mp4" and starts at 2,
// moving on while the numbered name is taken.
TEST(UniqueClipPath, NumbersBeforeTheExtension) {
    ScratchDir dir;
    EXPECT_EQ(unique_clip_path(dir.path(), "Game.mp4"), dir / "Game.mp4");
    testing::spit(dir / "Game.mp4", "x");
    EXPECT_EQ(unique_clip_path(dir.path(), "Game.mp4"), dir / "Game (2).mp4");
    testing::spit(dir / "Game (2).mp4", "x");
    EXPECT_EQ(unique_clip_path(dir.path(), "Game.mp4"), dir / "Game (3).mp4");
}

}  // namespace
}  // namespace brivet
