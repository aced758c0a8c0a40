/*
 * Tests the process lookup helpers against TableOf, an in-memory ProcessTable that returns fixed
 * rows or a fixed failure. The tests cover the exe name comparison rules, the choice of a root pid
 * among matching processes including a parent cycle, error context wrapping, and pid/name listing.
 */
#include "capture/audio/process_lookup.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

// Snapshot returns the rows it was built with, or, once broken_ is set, an error with "could not
// list /proc" context. That lets callers' error chaining be checked.
class TableOf : public platform::ProcessTable {
public:
    explicit TableOf(std::vector<platform::ProcessEntry> rows) : rows_(std::move(rows)) {}
    Result<std::vector<platform::ProcessEntry>> snapshot() override {
        if (broken_) return fail(Error("Permission denied").context("could not list /proc"));
        return rows_;
    }
    bool broken_ = false;

private:
    std::vector<platform::ProcessEntry> rows_;
};

// The comparison ignores ASCII case and lets a process name lack the configured ".exe" suffix, but
// not the other way round. Non-ASCII letters must match byte for byte.
TEST(ExeNameMatches, IgnoresAsciiCaseAndAnExeSuffix) {
    struct Case {
        const char* configured;
        const char* process;
        bool match;
    };
    const Case cases[] = {
        {"Spotify.exe", "Spotify.exe", true},
        {"spotify.EXE", "Spotify.exe", true},
        {"Discord.exe", "Discord", true},
        {"Discord.exe", "discord", true},
        {"Discord", "Discord.exe", false},
        {"Game.exe", "Game.exe.bak", false},
        {"\xC3\x89t\xC3\xA9.exe", "\xC3\xA9t\xC3\xA9.exe", false},  // non-ASCII case differs
        {".exe", "", false},
        {"a.exe", "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(exe_name_matches(c.configured, c.process), c.match) << c.configured;
}

TEST(FindRootPid, PicksTheRootOfTheMatchingTree) {
    // Pids 20, 30 and 40 all match. The parent of 30 and 40 is 20, which matches too, and 20's
    // parent 10 does not, so 20 is the root.
    TableOf table({{10, 1, "init"}, {20, 10, "game.exe"}, {30, 20, "Game.exe"}, {40, 20, "GAME.EXE"}});
    auto pid = find_root_pid("Game.exe", table);
    ASSERT_TRUE(pid);
    EXPECT_EQ(*pid, 20u);
    // No match is a success holding an empty value, not an error.
    auto none = find_root_pid("Other.exe", table);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(FindRootPid, ACycleOfReusedIdsGivesTheFirstMatch) {
    // Each parent also matches, so climbing the parents never reaches a non-match. The answer must
    // still end, and it is 5, the first matching row in snapshot order.
    TableOf table({{5, 7, "x"}, {7, 9, "x"}, {9, 5, "x"}});
    auto pid = find_root_pid("x", table);
    ASSERT_TRUE(pid);
    EXPECT_EQ(*pid, 5u);
}

TEST(FindRootPid, ASnapshotFailureIsAnError) {
    TableOf table({});
    table.broken_ = true;
    auto pid = find_root_pid("x", table);
    ASSERT_FALSE(pid);
    // find_root_pid adds its own context outside the table's context, giving three links in the
    // chain.
    EXPECT_EQ(pid.error().chained(),
              "could not take a snapshot of the processes: could not list /proc: Permission denied");
}

TEST(ListProcesses, KeepsSnapshotOrderWithoutParents) {
    // The rows are listed in the table's order, 3 then 2, not sorted, and the parent pids are
    // dropped.
    TableOf table({{3, 1, "b"}, {2, 1, "a"}});
    auto rows = list_processes(table);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::vector<std::pair<std::uint32_t, std::string>>{{3, "b"}, {2, "a"}}));
}

}  // namespace
}  // namespace brivet
