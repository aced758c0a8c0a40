// Restarting the program: the instance lock is let go first so the new copy
// can take it, then the same executable starts with the same arguments and
// this process ends with exit code 0.
#pragma once

#include <string>
#include <vector>

#include "platform/instance_lock.hpp"

namespace brivet {

[[noreturn]] void restart_process(platform::InstanceLock& lock, const std::vector<std::string>& argv);

// Ends the process at once with `code`, after flushing the standard streams;
// no static destructors run while detached threads still work.
[[noreturn]] void end_process(int code);

// A fatal stop: `message` on standard error, then exit code 101.
[[noreturn]] void fatal_stop(const char* message);

}  // namespace brivet
