// Which processors a benchmark's parts run on. A recording bench loads some
// cores with busy loops; the X server and the painter that keeps the screen
// moving go on others, so the screen really changes as often as it is painted
// and only the recorders compete with the load.
#pragma once

#include <fmt/format.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace brivet::bench {

using Cpus = std::vector<int>;  // ascending, no repeats

// "0-3,6" and the like, as taskset and /sys write them.
inline Result<Cpus> parse_cpu_list(std::string_view text) {
    Cpus cpus;
    auto number = [](std::string_view s, int& out) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc{} && end == s.data() + s.size() && out >= 0 && out < CPU_SETSIZE;
    };
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const std::size_t dash = part.find('-');
        int first = 0, last = 0;
        if (!number(part.substr(0, dash), first) ||
            !number(dash == std::string_view::npos ? part : part.substr(dash + 1), last) || last < first) {
            return fail(fmt::format("not a list of processors: \"{}\"", part));
        }
        for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    }
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    if (cpus.empty()) return fail("no processors listed");
    return cpus;
}

inline std::string cpu_list_text(const Cpus& cpus) {
    std::string text;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!text.empty()) text += ',';
        text += j == i ? std::to_string(cpus[i]) : fmt::format("{}-{}", cpus[i], cpus[j]);
        i = j + 1;
    }
    return text;
}

inline Cpus without(const Cpus& from, const Cpus& taken) {
    Cpus rest;
    for (int cpu : from) {
        if (!std::binary_search(taken.begin(), taken.end(), cpu)) rest.push_back(cpu);
    }
    return rest;
}

inline Cpus cpus_of(const cpu_set_t& set) {
    Cpus cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

inline cpu_set_t set_of(const Cpus& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

// The processors the calling thread may run on.
inline Cpus allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return {};
    return cpus_of(set);
}

inline Cpus online_cpus() {
    std::ifstream in("/sys/devices/system/cpu/online");
    std::string text;
    std::getline(in, text);
    auto cpus = parse_cpu_list(text);
    return cpus ? *cpus : allowed_cpus();
}

// Moves the thread or process `tid` (0: the calling thread) to `cpus`.
inline Result<void> pin(pid_t tid, const Cpus& cpus) {
    const cpu_set_t set = set_of(cpus);
    if (::sched_setaffinity(tid, sizeof set, &set) != 0) {
        return fail(
            Error::os(errno).context(fmt::format("could not move {} to processors {}", tid, cpu_list_text(cpus))));
    }
    return {};
}

// The process that listens on the X server socket `path` (or its abstract
// twin), found through the socket's inode.
inline Result<pid_t> listening_process(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    std::vector<std::string> sockets;
    for (std::string line; std::getline(table, line);) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, name;
        if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> name &&
            (name == path || name == "@" + path)) {
            sockets.push_back("socket:[" + inode + "]");
        }
    }
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ec)) {
            const auto target = std::filesystem::read_symlink(fd.path(), ec);
            if (!ec && std::find(sockets.begin(), sockets.end(), target.string()) != sockets.end()) {
                return static_cast<pid_t>(std::atol(process.path().filename().c_str()));
            }
        }
        ec.clear();
    }
    return fail("no process listens on " + path);
}

// The X server of $DISPLAY: the process id in its lock file, or else the
// process that listens on its socket.
inline Result<pid_t> x_server_pid() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return fail("DISPLAY names no local X server");
    const std::string_view name(display + 1);
    const std::string number(name.substr(0, name.find('.')));
    std::ifstream lock("/tmp/.X" + number + "-lock");
    long pid = 0;
    if (lock >> pid && pid > 0) return static_cast<pid_t>(pid);
    return listening_process("/tmp/.X11-unix/X" + number);
}

// Every thread of process `pid` on `cpus` for the life of this object, then
// back where each was.
class PinnedProcess {
public:
    static Result<PinnedProcess> pin_all(pid_t pid, const Cpus& cpus) {
        PinnedProcess pinned;
        std::error_code ec;
        const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
        for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
            const pid_t tid = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
            cpu_set_t before;
            CPU_ZERO(&before);
            if (::sched_getaffinity(tid, sizeof before, &before) != 0) continue;  // the thread ended
            if (auto moved = pin(tid, cpus); !moved) return fail(std::move(moved.error()));
            pinned.moved_.push_back({tid, cpus_of(before)});
        }
        if (ec || pinned.moved_.empty()) return fail(fmt::format("no threads of process {} to move", pid));
        return pinned;
    }
    PinnedProcess(PinnedProcess&&) = default;
    PinnedProcess& operator=(PinnedProcess&&) = default;
    PinnedProcess(const PinnedProcess&) = delete;
    PinnedProcess& operator=(const PinnedProcess&) = delete;
    ~PinnedProcess() {
        for (const auto& [tid, cpus] : moved_) (void)pin(tid, cpus);
    }

private:
    PinnedProcess() = default;
    std::vector<std::pair<pid_t, Cpus>> moved_;
};

}  // namespace brivet::bench
