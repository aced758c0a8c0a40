/*
 * Helpers that end the process. end_process flushes both standard streams and calls _Exit.
 * fatal_stop ends through it with 101, and restart_process ends through it with 0.
 */
#include "main/restart.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.hpp"

extern char** environ;

namespace brivet {

void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void fatal_stop(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    end_process(101);
}

void restart_process(platform::InstanceLock& lock, const std::vector<std::string>& argv) {
    lock.release();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports failure as a returned error number; a failed spawn is only logged, and
    // the process still ends with 0.
    int err = ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ);
    if (err != 0) log::error("brivet", "failed to restart app: {}", std::strerror(err));
    end_process(0);
}

}  // namespace brivet
