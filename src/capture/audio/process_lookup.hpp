// Finding a running program by its executable name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "platform/process_table.hpp"

namespace brivet {

// Whether a configured executable name names a process's executable: equal
// ignoring ASCII case, or equal to the configured name without a trailing
// ".exe" (so "Discord.exe" also names a native "Discord").
bool exe_name_matches(std::string_view configured, std::string_view process_exe);

// The root of the running program with that executable: the first match
// whose parent is not itself a match (the first match when every match has
// one). None when the program does not run.
Result<std::optional<std::uint32_t>> find_root_pid(std::string_view exe, platform::ProcessTable& processes);

// Every process as (pid, exe), in snapshot order.
Result<std::vector<std::pair<std::uint32_t, std::string>>> list_processes(platform::ProcessTable& processes);

}  // namespace brivet
