// CPU time as the benchmarks report it.
#pragma once

#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

inline ChildUsage live_children_usage(std::string_view comm = {}) {
    const std::string self = std::to_string(::getpid());
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    ChildUsage total;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // "pid (comm) state ppid ...": the command name may hold spaces.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        if (!comm.empty() && std::string_view(stat).substr(open + 1, close - open - 1) != comm) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        if (f.size() < 13 || f[1] != self) continue;
        total.minor_faults += std::stod(f[7]);            // minflt
        total.cpu += (std::stod(f[11]) + std::stod(f[12])) / tick;  // utime, stime
    }
    return total;
}

inline double secs(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace brivet::bench
