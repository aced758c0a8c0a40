// A snapshot of the running processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace brivet::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint32_t parent_pid = 0;
    // The executable's file name without its folder. For a program run by a
    // Windows compatibility loader it is the Windows program's file name.
    std::string exe;
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // All processes in the order the system lists them. Processes that end
    // while the snapshot is taken are left out.
    virtual Result<std::vector<ProcessEntry>> snapshot() = 0;
};

}  // namespace brivet::platform
