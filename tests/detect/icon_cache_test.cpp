/*
 * Tests icon_png_for, which turns a program's icon into a cached PNG. The file name hashes the
 * program path as spelled and its modification time in whole seconds. Programs are scratch files,
 * and icons come from a FakeIconSource that counts requests or from the desktop-entry source;
 * written files are read back with libpng. The tests cover reuse without a second request, a new
 * file after the program changes, separate files for different spellings of one path, and failures
 * that write no cache or name the file that could not be created.
 */
#include "detect/icon_cache.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "detect/png_encode.hpp"
#include "fake_desktop.hpp"
#include "platform/linux/desktop_app_icons.hpp"
#include "support/test_env.hpp"

namespace brivet::detect {
namespace {

namespace fs = std::filesystem;
using brivet::testing::FakeIconSource;
using brivet::testing::ScratchDir;
using brivet::testing::slurp;
using brivet::testing::solid_image;
using brivet::testing::spit;

// Decodes with libpng's simplified API. The struct is zeroed and versioned before reading, and
// format is set to RGBA before PNG_IMAGE_SIZE so the buffer holds four bytes per pixel. Any read
// failure gives nullopt.
std::optional<platform::RgbaImage> decode(const fs::path& p) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, p.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    platform::RgbaImage img{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) return std::nullopt;
    return img;
}

TEST(IconCache, NameHashesThePathAndTheWholeSeconds) {
    EXPECT_EQ(icon_cache_name("/games/x.exe", 1700000000), "2a8eed6d0a324ab9.png");
    // A program with no modification time still gets a name, different from the timed one.
    EXPECT_EQ(icon_cache_name("/games/x.exe", std::nullopt), "4c07a6571070ce7f.png");
}

TEST(IconCache, WritesOnceThenReusesUntilTheProgramChanges) {
    ScratchDir dir;
    const fs::path exe = dir / "game";
    spit(exe, "program");
    // The time lies 700 ms past a whole second, yet the expected name uses the whole 1700000000,
    // so sub-second parts are dropped.
    fs::last_write_time(
        exe, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000))) +
                 std::chrono::milliseconds(700));
    FakeIconSource icons;
    icons.icons[exe.string()] = solid_image(3, 2, 10, 20, 30, 200);
    const fs::path cache = dir / "data" / "icon-cache";

    auto first = icon_png_for(exe.string(), cache, icons);
    ASSERT_TRUE(first) << first.error().chained();
    EXPECT_EQ(fs::path(*first), cache / icon_cache_name(exe.string(), 1700000000));
    auto picture = decode(*first);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3u);
    EXPECT_EQ(picture->height, 2u);
    EXPECT_EQ(picture->pixels, icons.icons[exe.string()].pixels);

    // The second request reuses the file without asking for the icon again.
    spit(*first, "kept");
    auto second = icon_png_for(exe.string(), cache, icons);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(slurp(*second), "kept");
    EXPECT_EQ(icons.asked, 1);

    // A new build gets a new file; the old one stays.
    fs::last_write_time(exe, fs::file_time_type::clock::now());
    auto third = icon_png_for(exe.string(), cache, icons);
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *first);
    EXPECT_TRUE(fs::exists(*first));
    // No temporary files are left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 2);
}

// The path string is hashed as given, so dir/x and dir/./x map to different files.
TEST(IconCache, SpellingsOfOnePathAreCachedApart) {
    ScratchDir dir;
    spit(dir / "x", "program");
    FakeIconSource icons;
    icons.icons[(dir / "x").string()] = solid_image(1, 1, 9, 9, 9, 255);
    icons.icons[(dir / "." / "x").string()] = solid_image(1, 1, 9, 9, 9, 255);
    auto a = icon_png_for((dir / "x").string(), dir / "cache", icons);
    auto b = icon_png_for((dir / "." / "x").string(), dir / "cache", icons);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

TEST(IconCache, MissingProgramFailsBeforeAnythingIsWritten) {
    ScratchDir dir;
    FakeIconSource icons;
    auto r = icon_png_for((dir / "nope").string(), dir / "cache", icons);
    ASSERT_FALSE(r);
    // The existence check comes before the cache directory is created.
    EXPECT_EQ(r.error().chained(), (dir / "nope").string() + " does not exist");
    EXPECT_FALSE(fs::exists(dir / "cache"));
}

TEST(IconCache, ProgramWithoutIconYetFailsWritesNothingAndIsTriedAgain) {
    // The real desktop source: no desktop entry names the program at first
    // (as when the game watcher asks before the game's window exists), then
    // one appears.
    ScratchDir dir;
    const fs::path tool = dir / "tool";
    spit(tool, "program");
    const fs::path data = dir / "share";
    // Only the scratch share folder is searched, so the host's desktop entries play no part.
    auto icons = platform::make_desktop_app_icons(nullptr, platform::IconSearchDirs{{data}, std::nullopt});
    const fs::path cache = dir / "cache";

    auto first = icon_png_for(tool.string(), cache, *icons);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().chained(), tool.string() + " has no embedded icon");
    // The failure is not cached and no folder is made, so the next call looks again.
    EXPECT_FALSE(fs::exists(cache));

    fs::create_directories(data / "applications");
    fs::create_directories(data / "icons/hicolor/64x64/apps");
    // The desktop entry ties the program to icon name "tool" through its Exec line, and the
    // hicolor 64x64 PNG supplies the picture.
    spit(data / "applications/tool.desktop", "[Desktop Entry]\nExec=" + tool.string() + "\nIcon=tool\n");
    spit(data / "icons/hicolor/64x64/apps/tool.png", *encode_png(solid_image(4, 4, 1, 2, 3, 255)));
    auto second = icon_png_for(tool.string(), cache, *icons);
    ASSERT_TRUE(second) << second.error().chained();
    auto picture = decode(*second);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, solid_image(4, 4, 1, 2, 3, 255).pixels);
}

TEST(IconCache, UnwritableCacheReportsTheFile) {
    ScratchDir dir;
    spit(dir / "tool", "program");
    spit(dir / "blocker", "a file where the cache folder should be");
    FakeIconSource icons;
    icons.icons[(dir / "tool").string()] = solid_image(1, 1, 9, 9, 9, 255);
    // A plain file stands where the cache folder should be. Creating the PNG inside fails, and the
    // outermost error names a path under it.
    auto r = icon_png_for((dir / "tool").string(), dir / "blocker", icons);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().outermost().starts_with("could not create " + (dir / "blocker").string() + "/"))
        << r.error().chained();
}

}  // namespace
}  // namespace brivet::detect
