/*
 * Exercises run_process against real programs: a Command gives the program, its arguments, an
 * optional working folder and extra environment variables, and the result holds the captured
 * stdout, stderr and exit status, or an error chain when the program cannot be started.
 */
#include "base/process.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(Process, RunsFromArgumentListWithoutAShell) {
    // A shell would expand the variable and the glob; an argument list keeps them.
    auto r = run_process(Command{"printf", {"%s|%s", "$HOME", "*"}, {}, {}});
    ASSERT_TRUE(r) << r.error().chained();
    EXPECT_TRUE(r->status.success());
    EXPECT_EQ(r->out, "$HOME|*");
}

TEST(Process, FeedsStdinAndReportsExitAndStderr) {
    auto cat = run_process(Command{"cat", {}, {}, {}}, std::string_view("piped bytes"));
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->out, "piped bytes");

    // The exit code 3 and the text on stderr both come back, and describe() renders a failed
    // status as text.
    auto failing = run_process(Command{"sh", {"-c", "echo oops >&2; exit 3"}, {}, {}});
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status.code, 3);
    EXPECT_FALSE(failing->status.success());
    EXPECT_EQ(failing->err, "oops\n");
    EXPECT_EQ(failing->status.describe(), "exit status: 3");
}

TEST(Process, EnvironmentAndWorkingFolder) {
    Command c{"sh", {"-c", "echo $BRIVET_PROBE; pwd"}, std::filesystem::path("/"), {{"BRIVET_PROBE", "set"}}};
    auto r = run_process(c);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "set\n/\n");
}

TEST(Process, MissingProgramIsAnError) {
    auto r = run_process(Command{"brivet-no-such-program", {}, {}, {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "could not start brivet-no-such-program");
}

TEST(Process, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // 300000 bytes on each stream is more than a pipe buffer holds, so both streams must be
    // drained while the child runs.
    auto r = run_process(Command{"sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}, {}, {}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out.size(), 300000u);
    EXPECT_EQ(r->err.size(), 300000u);
}

}  // namespace
}  // namespace brivet
