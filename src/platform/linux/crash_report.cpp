#include "platform/linux/crash_report.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brivet::platform {
namespace {

// Everything below runs inside a signal handler: no allocation, no locks, no
// stdio; only fixed buffers and write(2). dladdr() is not on POSIX's list of
// safe calls, but it only reads the loader's tables; a crash inside the
// loader itself may lose the module names, never the report's first lines.

constexpr std::array kReportedSignals = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE};
constexpr int kMostFrames = 64;
constexpr std::size_t kReportStackBytes = 256 * 1024;

constexpr int kWaitForOtherReportMs = 5000;

std::atomic<int> g_fd{-1};
// The thread writing the report (0: none yet), and whether it has finished.
std::atomic<pid_t> g_reporter{0};
std::atomic<bool> g_reported{false};
struct sigaction g_previous[NSIG];

// One line of the report, built in place.
class Line {
public:
    Line& text(const char* s) {
        while (*s != '\0' && used_ < sizeof buf_) buf_[used_++] = *s++;
        return *this;
    }
    Line& hex(std::uintptr_t v) {
        char digits[2 * sizeof v];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v != 0);
        text("0x");
        while (n > 0 && used_ < sizeof buf_) buf_[used_++] = digits[--n];
        return *this;
    }
    Line& dec(long v) {
        char digits[24];
        int n = 0;
        bool negative = v < 0;
        unsigned long u = negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) text("-");
        while (n > 0 && used_ < sizeof buf_) buf_[used_++] = digits[--n];
        return *this;
    }
    void write_to(int fd) {
        if (used_ == sizeof buf_) used_ = sizeof buf_ - 1;
        buf_[used_++] = '\n';
        const char* p = buf_;
        std::size_t rest = used_;
        while (rest > 0) {
            ssize_t n = ::write(fd, p, rest);
            if (n <= 0) return;
            p += n;
            rest -= static_cast<std::size_t>(n);
        }
    }

private:
    char buf_[1024];
    std::size_t used_ = 0;
};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
    }
    return "signal";
}

void write_frame(int fd, int index, void* address) {
    Line line;
    line.text("  #").dec(index).text(" ").hex(reinterpret_cast<std::uintptr_t>(address));
    Dl_info info{};
    if (::dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
        line.text(" ").text(info.dli_fname).text("+");
        line.hex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        if (info.dli_sname != nullptr) {
            line.text(" (").text(info.dli_sname).text("+");
            line.hex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
            line.text(")");
        }
    } else {
        line.text(" (no module)");
    }
    line.write_to(fd);
}

void write_report(int fd, int sig, const siginfo_t* info) {
    char thread_name[16] = {};
    (void)::prctl(PR_GET_NAME, thread_name);
    Line head;
    head.text("FATAL ").text(signal_name(sig)).text(" (signal ").dec(sig).text(", code ").dec(info->si_code);
    // A thread a library started from the main thread carries the main
    // thread's name; the id tells them apart.
    const pid_t thread = ::gettid();
    head.text(") in thread \"").text(thread_name).text("\" (id ").dec(static_cast<long>(thread));
    head.text(thread == ::getpid() ? ", the main thread)" : ")");
    if (sig != SIGABRT) head.text(", address ").hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    head.write_to(fd);

    void* frames[kMostFrames];
    const int count = ::backtrace(frames, kMostFrames);
    Line start;
    start.text("backtrace (").dec(count).text(" frames, the newest first; module+offset as addr2line reads it):");
    start.write_to(fd);
    for (int i = 0; i < count; ++i) write_frame(fd, i, frames[i]);
    Line end;
    end.text("end of backtrace");
    end.write_to(fd);
}

// Puts back what the signal did before; ignoring a fault is not possible, so
// an ignored one goes back to the default.
void restore_previous(int sig) {
    struct sigaction previous = g_previous[sig];
    if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
    ::sigaction(sig, &previous, nullptr);
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    // Only the first fault is reported. Another thread's waits a while for
    // that report to be written whole; a fault inside the report goes
    // straight on to the previous action.
    const pid_t me = ::gettid();
    pid_t reporter = 0;
    if (g_reporter.compare_exchange_strong(reporter, me)) {
        const int fd = g_fd.load();
        if (fd >= 0) write_report(fd, sig, info);
        g_reported.store(true);
    } else if (reporter != me) {
        const timespec tick{0, 1'000'000};
        for (int i = 0; i < kWaitForOtherReportMs && !g_reported.load(); ++i) ::nanosleep(&tick, nullptr);
    }
    restore_previous(sig);
    // A fault the processor raised comes again when the handler returns, now
    // to the previous action, with its own details. A signal that was sent
    // (abort(), kill) is sent again; it waits, blocked, until the handler
    // returns.
    const bool raised_by_fault = info->si_code > 0 && sig != SIGABRT;
    if (!raised_by_fault) ::raise(sig);
    errno = saved_errno;
}

// A stack of the main thread's own for the report, so that a fault caused
// by the overflow of its stack can still be reported. It lives as long as
// the process.
void give_this_thread_a_report_stack() {
    void* stack = ::mmap(nullptr, kReportStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return;
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kReportStackBytes;
    if (::sigaltstack(&alt, nullptr) != 0) ::munmap(stack, kReportStackBytes);
}

}  // namespace

void install_crash_report(int fd) {
    g_fd.store(fd);
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The first backtrace() loads the unwinder; that must not happen in the handler.
    void* warm_up[1];
    (void)::backtrace(warm_up, 1);
    give_this_thread_a_report_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kReportedSignals) ::sigaction(sig, &action, &g_previous[sig]);
}

}  // namespace brivet::platform
