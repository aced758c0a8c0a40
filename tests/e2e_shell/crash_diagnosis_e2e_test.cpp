// What the running program leaves for whoever looks into a crash: every
// thread named, and a fault's thread and backtrace in its log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"
#include "e2e_shell/e2e_requirements.hpp"
#include "e2e_shell/running_brivet.hpp"

namespace brivet {
namespace {

using namespace brivet::testing;

// Each thread of the process by its id, with its name.
std::map<long, std::string> thread_names(pid_t pid) {
    std::map<long, std::string> names;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::string name = slurp(task.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names[std::stol(task.path().filename().string())] = name;
    }
    return names;
}

struct AddressRange {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    bool holds(std::uintptr_t a) const { return a >= from && a < to; }
};

// The process's mappings, each with its path ("" for anonymous ones) and
// whether it holds code.
struct Mapping {
    AddressRange range;
    bool code = false;
    std::string path;
};
std::vector<Mapping> mappings(pid_t pid) {
    std::vector<Mapping> all;
    std::istringstream maps(slurp(fs::path("/proc") / std::to_string(pid) / "maps"));
    std::string line;
    while (std::getline(maps, line)) {
        Mapping m;
        char perms[5] = {};
        unsigned long from = 0, to = 0;
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &from, &to, perms, &path_at) < 3) continue;
        m.range = {from, to};
        m.code = perms[2] == 'x';
        m.path = line.substr(static_cast<std::size_t>(path_at));
        all.push_back(std::move(m));
    }
    return all;
}

// Whether a thread blocked in a system call has a frame of the program's own
// code on its stack: the live part of its stack, from its stack pointer up,
// holds a return address into the program's code. A thread a library started
// (the renderer's, the script engine's) has none.
std::optional<bool> runs_program_code(pid_t pid, long tid, const std::vector<Mapping>& maps) {
    const auto dir = fs::path("/proc") / std::to_string(pid);
    std::istringstream syscall(slurp(dir / "task" / std::to_string(tid) / "syscall"));
    std::vector<std::string> fields{std::istream_iterator<std::string>(syscall), {}};
    if (fields.size() != 9) return std::nullopt;  // running, not blocked: look again later
    const std::uintptr_t sp = std::stoul(fields[7], nullptr, 16);
    const std::string program = fs::canonical(std::string(BRIVET_BINARY_DIR) + "/brivet").string();
    std::vector<AddressRange> code;
    std::optional<AddressRange> stack;
    for (const auto& m : maps) {
        if (m.code && m.path == program) code.push_back(m.range);
        if (m.range.holds(sp)) stack = m.range;
    }
    if (!stack) return std::nullopt;
    std::vector<std::uintptr_t> words((stack->to - sp) / sizeof(std::uintptr_t));
    const UniqueFd mem(::open((dir / "mem").c_str(), O_RDONLY | O_CLOEXEC));
    const auto bytes = static_cast<ssize_t>(words.size() * sizeof(std::uintptr_t));
    if (!mem || ::pread(mem.get(), words.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(sp)) != bytes) {
        return std::nullopt;
    }
    return std::ranges::any_of(words, [&](std::uintptr_t w) {
        return std::ranges::any_of(code, [w](const AddressRange& r) { return r.holds(w); });
    });
}

// The threads, other than the main one, that carry the main thread's name and
// run the program's own code: nobody named them, so a crash in one would read
// as the main thread's. Whether the main thread itself is seen to run the
// program's code tells that the look works.
struct UnnamedThreads {
    std::map<long, std::string> unnamed;
    bool main_seen_in_program_code = false;
};
UnnamedThreads unnamed_threads(pid_t pid) {
    auto names = thread_names(pid);
    const auto maps = mappings(pid);
    UnnamedThreads found;
    found.main_seen_in_program_code = runs_program_code(pid, pid, maps).value_or(false);
    for (const auto& [tid, name] : names) {
        if (tid == pid || name != names[pid]) continue;
        // A thread not blocked now is looked at again at the next look.
        if (runs_program_code(pid, tid, maps).value_or(true)) found.unnamed[tid] = name;
    }
    return found;
}

std::string listed(const std::map<long, std::string>& threads) {
    std::string text;
    for (const auto& [tid, name] : threads) text += fmt::format("{} \"{}\"\n", tid, name);
    return text;
}

std::optional<long> thread_named(pid_t pid, const std::string& wanted) {
    for (const auto& [tid, name] : thread_names(pid)) {
        if (name == wanted) return tid;
    }
    return std::nullopt;
}

// Starts the program and waits until it answers its pages: its start-up,
// the windows' set-up with it, is done, and the workers run.
void wait_until_started(RunningBrivet& app) {
    const auto status = invoke(app, "get_status");
    ASSERT_EQ(status.status, 200) << app.output() << app.errors();
}

TEST(CrashDiagnosisE2E, EveryThreadButTheMainOneCarriesANameOfItsOwn) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    RunningBrivet app(desk);
    wait_until_started(app);
    // A thread that was just started may not have named itself yet, one that
    // runs may not be looked at; one that nobody names keeps its name. Looked
    // at a few times apart.
    auto first = unnamed_threads(app.pid());
    bool main_seen = first.main_seen_in_program_code;
    std::map<long, std::string> unnamed = first.unnamed;
    for (int look = 0; look < 20 && (!unnamed.empty() || !main_seen); ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto again = unnamed_threads(app.pid());
        main_seen = main_seen || again.main_seen_in_program_code;
        std::erase_if(unnamed, [&](const auto& t) { return !again.unnamed.contains(t.first); });
    }
    ASSERT_TRUE(main_seen) << "the main thread's stack was never seen to hold the program's code";
    EXPECT_TRUE(unnamed.empty()) << "threads without a name of their own:\n"
                                 << listed(unnamed) << "all threads:\n"
                                 << listed(thread_names(app.pid()));
}

TEST(CrashDiagnosisE2E, AFaultLeavesItsThreadAndBacktraceInTheLogAndEndsTheProgramAsBefore) {
    REQUIRE_DESKTOP_AND_BRIDGE();
    DesktopHome desk;
    RunningBrivet app(desk);
    wait_until_started(app);
    const pid_t pid = app.pid();
    const auto retention = thread_named(pid, "retention");
    ASSERT_TRUE(retention) << listed(thread_names(pid));
    ASSERT_EQ(::syscall(SYS_tgkill, pid, *retention, SIGSEGV), 0);

    const auto ended = app.wait_for_end();
    ASSERT_TRUE(ended) << ended.error().chained();
    EXPECT_EQ(ended->signal, SIGSEGV) << ended->describe();
    const std::string log = app.output();
    EXPECT_NE(log.find(fmt::format("FATAL SIGSEGV (signal 11, code -6) in thread \"retention\" (id {})", *retention)),
              std::string::npos)
        << log;
    // The program's own frames, by module and offset: what addr2line reads
    // against the same build.
    std::smatch frame;
    ASSERT_TRUE(std::regex_search(log, frame, std::regex(R"(  #\d+ 0x[0-9a-f]+ (\S*/brivet)\+0x([0-9a-f]+))"))) << log;
    EXPECT_EQ(fs::canonical(frame[1].str()), fs::canonical(std::string(BRIVET_BINARY_DIR) + "/brivet"));
    EXPECT_NE(log.find("end of backtrace"), std::string::npos) << log;
}

}  // namespace
}  // namespace brivet
