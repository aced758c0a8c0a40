// The processes of the test desktop's X server and sound server: the ones
// that listen on the sockets DISPLAY and PULSE_SERVER name, found through
// /proc (the listening socket's inode in /proc/net/unix, then the process
// that holds it open). A timing check that depends on those servers running
// on time watches them with the programs it measures.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace brivet::testing {

// The process that holds the Unix socket bound to `path` open (the first
// found); 0 when none is found.
inline pid_t unix_socket_owner(const std::string& path) {
    namespace fs = std::filesystem;
    std::set<std::string> links;  // "socket:[inode]" as /proc/PID/fd shows it
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, bound;
        if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> bound)) continue;
        // An abstract socket's name shows with a leading "@".
        if (bound == path || bound == "@" + path) links.insert("socket:[" + inode + "]");
    }
    if (links.empty()) return 0;
    std::error_code ec;
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_ec;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            const auto target = fs::read_symlink(fd.path(), link_ec);
            if (!link_ec && links.count(target.string())) return static_cast<pid_t>(std::stoi(name));
        }
    }
    return 0;
}

struct DesktopServers {
    pid_t x_server = 0;      // 0: not found
    pid_t sound_server = 0;  // 0: not found
};

// The X server of `display` (":N" or ":N.S") and the sound server of
// `pulse_server` ("unix:/path").
inline DesktopServers desktop_servers(const char* display, const char* pulse_server) {
    DesktopServers found;
    if (display && display[0] == ':') {
        std::string number = display + 1;
        number = number.substr(0, number.find('.'));
        found.x_server = unix_socket_owner("/tmp/.X11-unix/X" + number);
    }
    const std::string unix_prefix = "unix:";
    if (pulse_server && std::string(pulse_server).starts_with(unix_prefix)) {
        found.sound_server = unix_socket_owner(std::string(pulse_server).substr(unix_prefix.size()));
    }
    return found;
}

}  // namespace brivet::testing
