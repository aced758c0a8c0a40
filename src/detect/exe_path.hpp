// Finding the full path of a program known only by its executable file name:
// a running process first, then the search path, then the installation
// layouts of a few well-known programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/installed_programs.hpp"
#include "platform/process_images.hpp"
#include "platform/process_table.hpp"

namespace brivet::detect {

struct ProcessView {
    platform::ProcessTable& table;
    platform::ProcessImages& images;
    platform::InstalledPrograms* installed = nullptr;  // the desktop's programs, when known
};

// The executable path of the first running process with that name whose
// path can be read.
std::optional<std::string> find_running_exe_path(ProcessView processes, std::string_view name);

// The first program on the search path (base/search_path.hpp) whose name is
// `name`, or `name` without its ".exe" ending, ignoring ASCII case (within a
// folder the exact name first, then the lowest matching name).
std::optional<std::string> find_exe_on_search_path(std::string_view name, std::string_view path_value);

// The newest candidate of the known installation layouts (Discord, Spotify,
// Roblox) that exists.
std::optional<std::string> find_in_known_layouts(std::string_view name);

// An installed program of the desktop whose executable has that name (by the
// same rule as the search path).
std::optional<std::string> find_installed_program(platform::InstalledPrograms* installed, std::string_view name);

// All four, in the order running, search path, installed, known layouts. A
// name that is not a plain file name finds nothing.
std::optional<std::string> resolve_exe_path(ProcessView processes, std::string_view name);

}  // namespace brivet::detect
