/*
 * Tests the Linux /proc layer in three ways: runs_this_program against real forked children,
 * process_exe_name on fixed triples of exe link target, NUL-separated command line and kernel
 * short name, and the snapshot table both on a fake /proc tree built in a scratch directory and on
 * the real /proc. The fake tree checks parsing and ordering, such as a stat line whose command
 * name holds parentheses, an entry with no stat file and non-numeric names. The real-/proc tests
 * check that this test binary appears with its true parent, and that a missing root fails the
 * whole snapshot.
 */
#include "platform/linux/proc_process_table.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/linux/proc_process_images.hpp"
#include "support/test_env.hpp"

namespace brivet::platform {
namespace {

using namespace std::string_literals;
using testing::ScratchDir;
using testing::spit;

// exe_target is what the exe link points to, with empty meaning the link could not be read.
// cmdline is argv joined by NULs as /proc stores it, comm is the kernel short name, and expected
// is the name that process_exe_name must return.
struct NameCase {
    std::string exe_target;
    std::string cmdline;
    std::string comm;
    std::string expected;
};

// A second copy of the program is known by its executable; an ended process
// or another program is not one.
TEST(RunsThisProgram, OnlyLiveProcessesOfTheSameExecutable) {
    // The pipe keeps the first child alive for the whole test: it blocks in read until the parent
    // closes its write end.
    int to_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    // A forked child runs the same executable image as the test, so it must count as this program.
    const pid_t copy = ::fork();
    if (copy == 0) {
        ::close(to_child[1]);
        char c;
        (void)::read(to_child[0], &c, 1);  // waits until the test is done
        ::_exit(0);
    }
    // This child exits at once and is reaped before the checks, so its /proc entry no longer
    // exists.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    int status = 0;
    ::waitpid(ended, &status, 0);
    // This child replaces its image with sleep, so its exe differs from the test's; _exit(127)
    // runs only if exec fails.
    const pid_t other = ::fork();
    if (other == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The other program is running once its image is sleep's.
    for (int i = 0; i < 2000; ++i) {
        const auto image = proc_image_path("/proc", static_cast<std::uint32_t>(other));
        if (image && image->ends_with("sleep")) break;
        ::usleep(5000);
    }

    // The test process itself must be recognised.
    EXPECT_TRUE(runs_this_program("/proc", static_cast<std::uint32_t>(::getpid())));
    EXPECT_TRUE(runs_this_program("/proc", static_cast<std::uint32_t>(copy)));
    // The reaped child and the sleep child must both be rejected.
    EXPECT_FALSE(runs_this_program("/proc", static_cast<std::uint32_t>(ended)));
    EXPECT_FALSE(runs_this_program("/proc", static_cast<std::uint32_t>(other)));

    ::close(to_child[1]);
    ::close(to_child[0]);
    ::kill(other, SIGKILL);
    ::waitpid(copy, &status, 0);
    ::waitpid(other, &status, 0);
}

// The cases show the rules: the base name of the exe link, without a " (deleted)" suffix. Under a
// wine loader it is the base name of the Windows path from argv[1] or argv[0]. With no link it is
// argv[0]'s base name, then comm.
TEST(ProcessExeName, TakesTheExecutableOrTheWindowsProgramUnderWine) {
    const NameCase cases[] = {
        {"/usr/bin/paplay", "paplay\0tone.wav\0"s, "paplay", "paplay"},
        // A long name that the kernel's short name would cut at 15 bytes.
        {"/opt/game/averyveryverylongname", "./averyveryverylongname\0"s, "averyveryverylo", "averyveryverylongname"},
        {"/usr/bin/app (deleted)", "app\0"s, "app", "app"},
        // Wine has rewritten the command line to the Windows path.
        {"/usr/lib/wine/wine64-preloader", "C:\\Games\\Foo\\FooGame.exe\0"s, "FooGame.exe", "FooGame.exe"},
        // The command line still names the loader first.
        {"/usr/lib/wine/wine64", "wine64\0Z:\\home\\u\\RobloxPlayerBeta.exe\0-x\0"s, "wine64", "RobloxPlayerBeta.exe"},
        {"/usr/bin/wine-preloader", "/usr/bin/wine\0/home/u/games/Hades.exe\0"s, "wine-preloader", "Hades.exe"},
        // Unreadable exe link (another user's process): argv[0], then comm.
        {"", "/usr/sbin/sshd\0-D\0"s, "sshd", "sshd"},
        {"", "", "kworker/0:1", "kworker/0:1"},
    };
    // The exe target is streamed into the message so a failure names its case.
    for (const auto& c : cases) {
        EXPECT_EQ(process_exe_name(c.exe_target, c.cmdline, c.comm), c.expected) << c.exe_target;
    }
}

// Builds root/<pid> with stat, cmdline, a comm of "x\n" and, when exe is non-empty, an exe
// symlink. The link target need not exist, since only the link text is read. Because comm is "x",
// any name other than "x" must have come from the link or the command line.
void fake_process(const std::filesystem::path& root, int pid, const std::string& stat, const std::string& exe,
                  const std::string& cmdline) {
    auto dir = root / std::to_string(pid);
    std::filesystem::create_directories(dir);
    spit(dir / "stat", stat);
    spit(dir / "cmdline", cmdline);
    spit(dir / "comm", "x\n");
    if (!exe.empty()) std::filesystem::create_symlink(exe, dir / "exe");
}

// There are three rows, in pid order 9, 42, 100. Pid 55 is dropped for lacking stat, and "self"
// and "uptime" are dropped as non-process entries.
TEST(ProcProcessTable, ReadsParentsAndNamesInPidOrderSkippingBrokenEntries) {
    ScratchDir proc;
    fake_process(proc.path(), 42, "42 (game) S 7 42 42 0", "/opt/game/game", "game\0"s);
    // A command name with spaces and parentheses.
    fake_process(proc.path(), 9, "9 (a) b (c)) R 1 9 9 0", "/usr/bin/odd", "odd\0"s);
    // Pid 100's stat gives parent 42, and its exe is a wine loader, so its name must come from the
    // Windows path in cmdline.
    fake_process(proc.path(), 100, "100 (Game.exe) S 42 1 1 0", "/usr/lib/wine/wine64-preloader", "C:\\G\\Game.exe\0"s);
    // Vanished between listing and reading: no stat file.
    std::filesystem::create_directories(proc.path() / "55");
    std::filesystem::create_directories(proc.path() / "self");
    spit(proc.path() / "uptime", "1 1");

    // The table reads the given directory in place of /proc, so the fake tree is what it lists.
    auto table = make_proc_process_table(proc.path());
    auto rows = table->snapshot();
    ASSERT_TRUE(rows) << fmt::format("{:#}", rows.error());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].pid, 9u);
    // Parent 1 for pid 9 is only found if the command name runs up to the last ')'. Splitting at
    // the first ')' would take "b" as the state and misread the fields after it.
    EXPECT_EQ((*rows)[0].parent_pid, 1u);
    EXPECT_EQ((*rows)[0].exe, "odd");
    EXPECT_EQ((*rows)[1].pid, 42u);
    EXPECT_EQ((*rows)[1].parent_pid, 7u);
    EXPECT_EQ((*rows)[1].exe, "game");
    EXPECT_EQ((*rows)[2].parent_pid, 42u);
    // "Game.exe" comes from C:\G\Game.exe, the base name after the last backslash.
    EXPECT_EQ((*rows)[2].exe, "Game.exe");
}

// This uses the real /proc. The name must be this test binary's file name, and the parent must be
// the parent the kernel reports.
TEST(ProcProcessTable, RealProcFindsThisProcess) {
    auto rows = make_proc_process_table()->snapshot();
    ASSERT_TRUE(rows);
    auto self = std::find_if(rows->begin(), rows->end(),
                             [](const ProcessEntry& e) { return e.pid == static_cast<std::uint32_t>(::getpid()); });
    ASSERT_NE(self, rows->end());
    EXPECT_EQ(self->exe, "proc_process_table_tests");
    EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(::getppid()));
}

// A root that cannot be listed fails the snapshot instead of giving an empty list, and the
// outermost context names the root.
TEST(ProcProcessTable, MissingRootIsAnError) {
    auto rows = make_proc_process_table("/nonexistent-proc")->snapshot();
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().outermost(), "could not list /nonexistent-proc");
}

}  // namespace
}  // namespace brivet::platform
