// Process executables read from /proc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_images.hpp"

namespace brivet::platform {

std::unique_ptr<ProcessImages> make_proc_process_images(std::filesystem::path proc_root = "/proc");

// The target of <proc_root>/<pid>/exe without the kernel's " (deleted)" mark.
std::optional<std::string> proc_image_path(const std::filesystem::path& proc_root, std::uint32_t pid);

// Whether the process runs the same executable as the calling process (a
// running copy of this program); false for an ended process or one that
// cannot be read.
bool runs_this_program(const std::filesystem::path& proc_root, std::uint32_t pid);

// The executable name of a process (see process_exe_name), read from /proc.
std::string proc_exe_name(const std::filesystem::path& proc_root, std::uint32_t pid);

}  // namespace brivet::platform
