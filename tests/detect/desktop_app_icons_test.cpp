// Icons named by desktop entries and found in the icon theme.
#include "platform/linux/desktop_app_icons.hpp"

#include <gtest/gtest.h>

#include "detect/png_encode.hpp"
#include "fake_desktop.hpp"
#include "support/test_env.hpp"

namespace brivet::platform {
namespace {

namespace fs = std::filesystem;
using brivet::testing::FakeWindowSystem;
using brivet::testing::ScratchDir;
using brivet::testing::solid_image;
using brivet::testing::spit;

// Scratch desktop for one test: two data folders, listed home first and then system, plus a
// separate icons folder, all under a fresh scratch directory.
struct Desktop {
    ScratchDir dir;
    fs::path home_data = dir / "home-data";
    fs::path system_data = dir / "system-data";
    IconSearchDirs dirs{{home_data, system_data}, dir / "dot-icons"};

    // Creates any subfolder such as vendor/ first, so entries nested below applications/ can be
    // written too.
    void entry(const fs::path& data, const std::string& file, const std::string& body) {
        fs::create_directories((data / "applications" / file).parent_path());
        spit(data / "applications" / file, body);
    }
    // A 2x2 PNG whose red channel is the given value, so a test can tell which file an icon came
    // from by its first pixel byte.
    fs::path png(const fs::path& p, std::uint8_t red) {
        fs::create_directories(p.parent_path());
        spit(p, *detect::encode_png(solid_image(2, 2, red, 0, 0, 255)));
        return p;
    }
};

TEST(DesktopAppIcons, DesktopEntryOfTheProgramNamesItsThemeIcon) {
    Desktop d;
    spit(d.dir / "tool", "program");
    const fs::path tool = d.dir / "tool";
    // Its Exec names another program, so this entry must not match.
    d.entry(d.system_data, "other.desktop", "[Desktop Entry]\nExec=/usr/bin/other %U\nIcon=other\n");
    // The Icon in the action group before [Desktop Entry] must be ignored; Exec quotes the full
    // path and carries a trailing argument.
    d.entry(d.system_data, "vendor/tool.desktop",
            "[Desktop Action new]\nIcon=wrong\n[Desktop Entry]\nName=Tool\nExec=\"" + tool.string() +
                "\" --flag\nIcon=tool-icon\n");
    // Three sizes of one theme icon, each with its size as red value (512 uses 200). The lookup
    // below expects 128x128, neither the smallest nor the largest.
    d.png(d.system_data / "icons/hicolor/48x48/apps/tool-icon.png", 48);
    d.png(d.system_data / "icons/hicolor/128x128/apps/tool-icon.png", 128);
    d.png(d.system_data / "icons/hicolor/512x512/apps/tool-icon.png", 200);

    EXPECT_EQ(desktop_entry_icon(d.dirs, tool), "tool-icon");
    EXPECT_EQ(find_theme_icon(d.dirs, "tool-icon"), d.system_data / "icons/hicolor/128x128/apps/tool-icon.png");

    // With no window system, the icon can only come from the desktop entry and the theme.
    auto source = make_desktop_app_icons(nullptr, d.dirs);
    auto icon = source->icon_for_executable(tool);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixels[0], 128);
}

TEST(DesktopAppIcons, BareExecNamesAndPixmapsAndAbsoluteIcons) {
    Desktop d;
    // Exec has no folder, yet it is expected to match a program run from /opt/games by its file
    // name alone.
    d.entry(d.home_data, "game.desktop", "[Desktop Entry]\nExec=supergame\nIcon=supergame\n");
    // No theme folder holds this icon, so the pixmaps folder is expected to supply it.
    const fs::path pixmap = d.png(d.system_data / "pixmaps/supergame.png", 7);
    EXPECT_EQ(desktop_entry_icon(d.dirs, "/opt/games/supergame"), "supergame");
    EXPECT_EQ(find_theme_icon(d.dirs, "supergame"), pixmap);

    const fs::path absolute = d.png(d.dir / "abs.png", 9);
    // An absolute Icon value is taken as the file itself; a name climbing out with "..", and a
    // name with no file, give nothing.
    EXPECT_EQ(find_theme_icon(d.dirs, absolute.string()), absolute);
    EXPECT_EQ(find_theme_icon(d.dirs, "../escape"), std::nullopt);
    EXPECT_EQ(find_theme_icon(d.dirs, "missing"), std::nullopt);
    EXPECT_EQ(desktop_entry_icon(d.dirs, "/opt/games/unknown"), std::nullopt);
}

TEST(DesktopAppIcons, WindowIconComesFirst) {
    Desktop d;
    auto windows = std::make_shared<FakeWindowSystem>();
    // The window system's icon for this path is expected before the entry's theme icon; its width
    // of 4 shows which one came back.
    windows->icons["/opt/app"] = solid_image(4, 4, 1, 2, 3, 4);
    d.entry(d.system_data, "app.desktop", "[Desktop Entry]\nExec=/opt/app\nIcon=app\n");
    auto source = make_desktop_app_icons(windows, d.dirs);
    auto icon = source->icon_for_executable("/opt/app");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 4u);
    // A path with neither a window icon nor an entry yields no icon.
    EXPECT_FALSE(source->icon_for_executable("/opt/none"));
}

}  // namespace
}  // namespace brivet::platform
