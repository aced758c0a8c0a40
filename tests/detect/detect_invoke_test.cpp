// The detection commands through the built brivet-invoke tool, on a desktop
// with a window manager and a stand-in game window in front.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "base/json.hpp"
#include "desktop_windows.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;
using namespace brivet::testing;

// Each call runs the built brivet-invoke tool as a child process; the data, config and home
// variables point into this test's scratch folder, and the program-folder variables are set to
// empty strings.
class DetectThroughInvoke : public ::testing::Test {
protected:
    ScratchDir dir;

    // The command name and its JSON arguments travel as two separate command-line arguments.
    ProcessOutput invoke(const std::string& name, const std::string& args = "{}") {
        Command cmd{std::string(BRIVET_BINARY_DIR) + "/brivet-invoke", {name, args}, {}, {}};
        cmd.env_set = {{"LOCALAPPDATA", (dir / "local").string()},
                       {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_DATA_HOME", (dir / "data").string()},
                       {"XDG_DATA_DIRS", (dir / "shared").string()},
                       {"HOME", (dir / "home").string()},
                       {"PROGRAMFILES", ""},
                       {"PROGRAMFILES(X86)", ""},
                       {"PROGRAMDATA", ""},
                       {"SYSTEMDRIVE", ""}};
        auto out = run_process(cmd);
        EXPECT_TRUE(out) << out.error().chained();
        // A spawn failure marks the test failed and returns an empty output, so the caller's later
        // checks still run.
        return out ? *out : ProcessOutput{};
    }
    // Expects exit code 0, then parses standard output with exceptions disabled by the third
    // argument, so unparsable output yields a value that compares unequal rather than throwing.
    Json answer(const std::string& name, const std::string& args = "{}") {
        auto out = invoke(name, args);
        EXPECT_EQ(out.status.code, 0) << name << ": " << out.err;
        return Json::parse(out.out, nullptr, false);
    }
};

// Reads a PNG through libpng's simplified API as 8-bit RGBA and returns its width and the four
// bytes of the top-left pixel; nullopt when the file cannot be opened or decoded.
std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> png_first_pixel(const fs::path& p) {
    png_image png;
    // The simplified API needs the structure zeroed before its version is set.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, p.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    // The first four bytes are the first pixel's red, green, blue and alpha.
    return std::make_pair(png.width, std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4));
}

TEST_F(DetectThroughInvoke, GameInFrontIsReportedWithItsProgramAndIcon) {
    // Skipped, not failed, when no X display is set.
    if (!have_display()) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    auto wm = start_window_manager(dir / "home");
    ASSERT_TRUE(wm);
    const fs::path game = copy_program_as(dir / "games", "HollowGame.exe");
    auto window = open_test_window(game, {"Hollow Game", "--icon", "00c040"});
    ASSERT_NE(window.id, 0u);
    // The window manager may refuse activation until it manages the window, so activation and the
    // title read are retried together until the title matches; the tool prints it as a JSON string
    // followed by a newline.
    ASSERT_TRUE(
        eventually([&] { return activate(window.id) && invoke("get_foreground_title").out == "\"Hollow Game\"\n"; }));

    // The foreground answer names the window's title, the program's file name and its full path.
    EXPECT_EQ(answer("get_foreground_app"),
              Json::parse(R"({"title": "Hollow Game", "exe": "HollowGame.exe", "path": ")" + game.string() + "\"}"));
    const Json listed = answer("list_windowed_apps");
    ASSERT_TRUE(listed.is_array());
    // In the window list the title is expected to be the file name without ".exe", not the
    // window's caption.
    const Json entry =
        Json::parse(R"({"title": "HollowGame", "exe": "HollowGame.exe", "path": ")" + game.string() + "\"}");
    EXPECT_NE(std::find(listed.begin(), listed.end(), entry), listed.end()) << listed.dump();

    // The icon of the running game: its window's own, in the data folder's cache.
    const Json by_path = answer("app_icon_for_path", Json{{"path", game.string()}}.dump());
    ASSERT_TRUE(by_path.is_string());
    const fs::path icon = by_path.get<std::string>();
    // The icon file is expected in the icon-cache under the scratch LOCALAPPDATA folder.
    EXPECT_EQ(icon.parent_path(), dir / "local/com.tamso.brivet/icon-cache");
    auto pixel = png_first_pixel(icon);
    ASSERT_TRUE(pixel);
    // Traced from the window's own icon: 32 pixels wide, first pixel in the colour passed by
    // --icon (00c040) with full alpha.
    EXPECT_EQ(pixel->first, 32u);
    EXPECT_EQ(pixel->second, (std::vector<std::uint8_t>{0x00, 0xc0, 0x40, 0xff}));
    // Asking by bare file name is expected to resolve to the very same cached file.
    EXPECT_EQ(answer("app_icon_for_exe", R"({"exe": "HollowGame.exe"})"), by_path);

    // Failures exit with code 1 and put a one-line message on standard error.
    auto missing = invoke("app_icon_for_exe", R"({"exe": "Nothing.exe"})");
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_EQ(missing.err, "could not locate Nothing.exe on this PC\n");
    auto gone = invoke("app_icon_for_path", Json{{"path", (dir / "gone").string()}}.dump());
    EXPECT_EQ(gone.err, (dir / "gone").string() + " does not exist\n");
    // A non-string path is rejected with a message naming the argument, the command and the wrong
    // type.
    auto bad = invoke("app_icon_for_path", R"({"path": 5})");
    EXPECT_EQ(bad.err,
              "invalid args `path` for command `app_icon_for_path`: invalid type: integer `5`, expected a string\n");
}

// No display needed: the game library is found only from files under the scratch HOME.
TEST_F(DetectThroughInvoke, InstalledGamesComeFromTheSteamLibrary) {
    const fs::path steam = dir / "home/.steam/steam";
    fs::create_directories(steam / "steamapps/common/Portal/bin");
    // The manifest names the game and its install folder; the executable lies in a bin folder
    // below that.
    spit(steam / "steamapps/appmanifest_400.acf",
         "\"AppState\"\n{\n\t\"name\"\t\t\"Portal\"\n\t\"installdir\"\t\t\"Portal\"\n}\n");
    spit(steam / "steamapps/common/Portal/bin/portal.exe", "MZ");
    fs::resize_file(steam / "steamapps/common/Portal/bin/portal.exe", 3'000'000);
    const Json games = answer("detect_game_apps");
    const Json expected = Json::parse(R"([{"name": "Portal", "exe": "portal.exe", "path": ")" +
                                      (steam / "steamapps/common/Portal/bin/portal.exe").string() + "\"}]");
    // Exactly one game is expected, with the executable found inside the install folder.
    EXPECT_EQ(games, expected);
    // The keys come in the record's order.
    EXPECT_EQ(invoke("detect_game_apps").out.substr(0, 10), "[{\"name\":\"");
}

}  // namespace
}  // namespace brivet
