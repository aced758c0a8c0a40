// The process table read from /proc.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_table.hpp"

namespace brivet::platform {

// `proc_root` is the procfs mount; tests point it at a fabricated tree.
std::unique_ptr<ProcessTable> make_proc_process_table(std::filesystem::path proc_root = "/proc");

// The executable name of a process from what /proc tells about it: the file
// name of its executable, or for a Windows program run by a Wine or Proton
// loader the Windows file name its command line names. `exe_target` is the
// target of /proc/<pid>/exe (empty when unreadable), `cmdline` the raw
// NUL-separated command line, `comm` the short kernel name.
std::string process_exe_name(const std::string& exe_target, const std::string& cmdline, const std::string& comm);

// For a process run by a Wine or Proton loader, the command-line argument that
// names the Windows program (a Windows or Linux path); none for other
// processes.
std::optional<std::string> wine_program_argument(const std::string& exe_target, const std::string& cmdline);

}  // namespace brivet::platform
