// Wine and Proton programs are known by the Windows program they run, placed
// on this machine through the process's prefix.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/linux/proc_process_images.hpp"
#include "platform/linux/wine_program_path.hpp"
#include "support/test_env.hpp"

extern char** environ;

namespace brivet::platform {
namespace {

namespace fs = std::filesystem;
using brivet::testing::ScratchDir;
using brivet::testing::slurp;
using brivet::testing::spit;

// A prefix as Wine lays it out: drive_c, and dosdevices links for c:, d: and z:.
struct Prefix {
    ScratchDir dir;
    fs::path prefix = dir / "pfx";
    fs::path game = prefix / "drive_c/Games/Boss Rush/BossRush.exe";
    fs::path other_drive = dir / "second-drive";
    Prefix() {
        fs::create_directories(game.parent_path());
        spit(game, "program");
        fs::create_directories(other_drive / "Tools");
        spit(other_drive / "Tools/tool.exe", "program");
        fs::create_directories(prefix / "dosdevices");
        fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
        fs::create_symlink(other_drive, prefix / "dosdevices/d:");
        fs::create_symlink("/", prefix / "dosdevices/z:");
    }
};

TEST(WinePaths, WindowsPathsArePlacedThroughThePrefix) {
    Prefix p;
    const fs::path cwd = p.game.parent_path();
    struct Case {
        std::string windows;
        std::optional<fs::path> unix_path;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\Games\\Boss Rush\\BossRush.exe", p.game},
             {"c:\\games\\boss rush\\BOSSRUSH.EXE", p.game},  // Windows ignores case
             {"C:/Games/Boss Rush/./BossRush.exe", p.game},
             {"D:\\Tools\\tool.exe", p.other_drive / "Tools/tool.exe"},
             {"Z:" + p.game.string(), p.game},  // the Linux root as drive Z:
             {p.game.string(), p.game},         // a Linux path as it is
             {"BossRush.exe", p.game},          // relative to the working folder
             {"C:\\Games\\Boss Rush\\..\\Boss Rush\\BossRush.exe", std::nullopt},
             {"C:\\Games\\Boss Rush", std::nullopt},  // a folder
             {"C:\\Games\\Missing.exe", std::nullopt},
             {"E:\\game.exe", std::nullopt},  // no such drive
             {"\\\\server\\share\\game.exe", std::nullopt},
         }) {
        auto got = wine_unix_path(c.windows, p.prefix, cwd);
        if (got) got = fs::canonical(*got);
        EXPECT_EQ(got, c.unix_path ? std::optional<fs::path>(fs::canonical(*c.unix_path)) : std::nullopt) << c.windows;
    }
    // Without dosdevices, C: is still drive_c.
    fs::remove_all(p.prefix / "dosdevices");
    EXPECT_EQ(wine_unix_path("C:\\Games\\Boss Rush\\BossRush.exe", p.prefix, {}), p.game);
    EXPECT_EQ(wine_unix_path("D:\\Tools\\tool.exe", p.prefix, {}), std::nullopt);
}

TEST(WinePaths, EnvironmentValuesComeFromTheRawBlock) {
    using namespace std::literals;
    const std::string_view block = "HOME=/home/u\0WINEPREFIX=/games/pfx\0WINEPREFIXX=no\0"sv;
    EXPECT_EQ(environment_value(block, "WINEPREFIX"), "/games/pfx");
    EXPECT_EQ(environment_value(block, "HOME"), "/home/u");
    EXPECT_EQ(environment_value(block, "PATH"), std::nullopt);
}

// A running process that looks like Wine running a Windows program: its
// executable is a loader named "wine64-preloader", its first argument the
// Windows path, its environment names the prefix.
class FakeWineProcess {
public:
    FakeWineProcess(const fs::path& loader, const std::string& windows_path, const fs::path& prefix,
                    const fs::path& cwd) {
        const std::string env_prefix = "WINEPREFIX=" + prefix.string();
        std::vector<char*> argv = {const_cast<char*>(windows_path.c_str()), const_cast<char*>("600"), nullptr};
        std::vector<char*> envp = {const_cast<char*>(env_prefix.c_str()), nullptr};
        const fs::path here = fs::current_path();
        fs::current_path(cwd);
        spawned_ = ::posix_spawn(&pid_, loader.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
        fs::current_path(here);
    }
    ~FakeWineProcess() {
        if (!spawned_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool spawned() const { return spawned_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    bool spawned_ = false;
};

TEST(WinePaths, AWineProcessIsKnownByItsWindowsProgram) {
    Prefix p;
    const fs::path loader = p.dir / "wine/bin/wine64-preloader";
    fs::create_directories(loader.parent_path());
    fs::copy_file("/bin/sleep", loader);
    FakeWineProcess game(loader, "C:\\Games\\Boss Rush\\BossRush.exe", p.prefix, p.dir.path());
    FakeWineProcess tool(loader, "tool.exe", p.prefix, p.other_drive / "Tools");
    ASSERT_TRUE(game.spawned() && tool.spawned());
    const fs::path game_proc = fs::path("/proc") / std::to_string(game.pid());
    // The process has replaced its image once its executable is the loader
    // and its command line is there: the kernel names the new executable a
    // moment before it lays out the new arguments, which read empty till then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto execed = [&](pid_t pid) {
        const fs::path proc = fs::path("/proc") / std::to_string(pid);
        std::error_code ec;
        return fs::read_symlink(proc / "exe", ec) == loader &&
               slurp(proc / "cmdline").find(".exe") != std::string::npos;
    };
    while ((!execed(game.pid()) || !execed(tool.pid())) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(slurp(game_proc / "cmdline").find("BossRush.exe"), std::string::npos);

    EXPECT_EQ(proc_image_path("/proc", static_cast<std::uint32_t>(game.pid())), p.game.string());
    EXPECT_EQ(proc_exe_name("/proc", static_cast<std::uint32_t>(game.pid())), "BossRush.exe");
    auto images = make_proc_process_images();
    EXPECT_EQ(images->image_path(static_cast<std::uint32_t>(tool.pid())), (p.other_drive / "Tools/tool.exe").string());
    // A Wine program that cannot be placed has no path (not the loader's).
    fs::remove(p.game);
    EXPECT_EQ(proc_image_path("/proc", static_cast<std::uint32_t>(game.pid())), std::nullopt);
}

}  // namespace
}  // namespace brivet::platform
