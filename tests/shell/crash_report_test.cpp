// The report a fatal signal writes to the log: a child crashes on purpose in
// a named thread, in each of the ways reported, and the test reads its log.
#include "platform/linux/crash_report.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "base/named_thread.hpp"
#include "base/process.hpp"
#include "base/unique_fd.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::slurp;

[[gnu::noinline]] void write_through_null() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

[[gnu::noinline]] void read_past_a_files_end() {
    const UniqueFd empty(::memfd_create("empty", MFD_CLOEXEC));
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, empty.get(), 0));
    if (page == MAP_FAILED) std::_Exit(3);
    (void)page[0];
}

[[gnu::noinline]] void run_an_invalid_instruction() { __builtin_trap(); }

[[gnu::noinline]] void divide_by_zero() {
    volatile int dividend = 7;
    volatile int zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
}

[[gnu::noinline]] void abort_the_program() { std::abort(); }

struct Crash {
    const char* how;
    int signal;
    void (*trigger)();
    const char* trigger_name;
};

const Crash kCrashes[] = {
    {"SIGSEGV", SIGSEGV, write_through_null, "write_through_null"},
    {"SIGBUS", SIGBUS, read_past_a_files_end, "read_past_a_files_end"},
    {"SIGILL", SIGILL, run_an_invalid_instruction, "run_an_invalid_instruction"},
    {"SIGFPE", SIGFPE, divide_by_zero, "divide_by_zero"},
    {"SIGABRT", SIGABRT, abort_the_program, "abort_the_program"},
};

// Whether a frame of the backtrace lies in `function` of this test program,
// as addr2line reads the frames' offsets. A caller's frame is a return
// address, just past its call: the byte before it is the call's.
bool some_frame_in(const std::string& log, const std::string& function) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    Command lookup{"addr2line", {"-f", "-C", "-e", self}, {}, {}};
    static const std::regex frame(R"(  #\d+ 0x[0-9a-f]+ (\S+)\+0x([0-9a-f]+))");
    for (std::sregex_iterator it(log.begin(), log.end(), frame), end; it != end; ++it) {
        std::error_code ec;
        if (std::filesystem::canonical((*it)[1].str(), ec) != self) continue;
        const unsigned long offset = std::stoul((*it)[2].str(), nullptr, 16);
        lookup.arg(fmt::format("{:#x}", offset)).arg(fmt::format("{:#x}", offset - 1));
    }
    auto found = run_process(lookup);
    if (!found || !found->status.success()) return false;
    // Two lines per address: the function, then the file and line.
    const std::regex in_function("(^|\n)[^\n]*::" + function + R"(\(\)\n)");
    return std::regex_search(found->out, in_function);
}

// The child: reports to the log at `log_path`, then crashes in a thread named "crash-probe".
[[noreturn]] void crash_in_a_named_thread(const Crash& crash, const std::filesystem::path& log_path) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // the test's core dumps would only fill the disk
    platform::install_crash_report(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    start_named_thread("crash-probe", crash.trigger).join();
    std::_Exit(0);
}

TEST(CrashReport, NamesTheThreadAndEachFramesModuleAndOffsetThenDiesOfTheSignal) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes the log the parent reads
    for (const Crash& crash : kCrashes) {
        SCOPED_TRACE(crash.how);
        ScratchDir dir;
        const auto log_path = dir / "brivet.log";
        EXPECT_EXIT(crash_in_a_named_thread(crash, log_path), ::testing::KilledBySignal(crash.signal), "");
        const std::string log = slurp(log_path);
        EXPECT_NE(log.find(fmt::format("FATAL {} (signal {}", crash.how, crash.signal)), std::string::npos) << log;
        EXPECT_NE(log.find("in thread \"crash-probe\""), std::string::npos) << log;
        EXPECT_NE(log.find("end of backtrace"), std::string::npos) << log;
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(  #\d+ 0x[0-9a-f]+ \S*libc\.so\.6\+0x[0-9a-f]+)"))) << log;
        EXPECT_TRUE(some_frame_in(log, crash.trigger_name)) << log;
    }
}

}  // namespace
}  // namespace brivet
