// CPU time as the benchmarks report it.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace brivet::bench {

// User plus system CPU seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
inline double cpu_seconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user plus system) and minor page faults of this process's
// children that still run, optionally only those whose command name is
// `comm` (getrusage counts a child only once it has been waited for).
struct ChildUsage {
    double cpu = 0;
    double minor_faults = 0;
};

// One process's line of /proc/<pid>/stat, split after the command name.
struct ProcStat {
    std::string comm;
    std::vector<std::string> fields;  // fields[0] is the state, fields[1] the parent's pid

    double cpu_seconds() const {
        const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
        return (std::stod(fields[11]) + std::stod(fields[12])) / tick;  // utime, stime
    }
    double minor_faults() const { return std::stod(fields[7]); }
    long parent() const { return std::stol(fields[1]); }
    // Resident memory in bytes.
    double resident_bytes() const { return std::stod(fields[21]) * static_cast<double>(::sysconf(_SC_PAGESIZE)); }
};

inline std::optional<ProcStat> read_proc_stat(const std::filesystem::path& proc_dir) {
    std::ifstream in(proc_dir / "stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // "pid (comm) state ppid ...": the command name may hold spaces.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcStat p;
    p.comm = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    for (std::string field; fields >> field;) p.fields.push_back(field);
    if (p.fields.size() < 22) return std::nullopt;
    return p;
}

inline std::optional<ProcStat> read_proc_stat(long pid) {
    return read_proc_stat(std::filesystem::path("/proc") / std::to_string(pid));
}

inline ChildUsage live_children_usage(std::string_view comm = {}) {
    const long self = ::getpid();
    ChildUsage total;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        auto p = read_proc_stat(entry.path());
        if (!p || (!comm.empty() && p->comm != comm) || p->parent() != self) continue;
        total.minor_faults += p->minor_faults();
        total.cpu += p->cpu_seconds();
    }
    return total;
}

inline double secs(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace brivet::bench
