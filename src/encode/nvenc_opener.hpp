// Opening the NVIDIA hardware encoder's driver interface (API 12.2) from the
// driver library loaded at run time. Only the opening steps are built here:
// the library, its two entry points, the version gate and the function
// table. An encode session needs a Direct3D 11 device, which this platform
// does not have, so a successful opening still ends in an error and the
// caller falls back to ffmpeg.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace brivet {

inline constexpr const char* kNvencLibrary = "libnvidia-encode.so.1";
inline constexpr uint32_t kNvencApiMajor = 12;
inline constexpr uint32_t kNvencApiMinor = 2;

// The name of a non-zero NVENCSTATUS without its NV_ENC_ERR_ prefix; 20 and
// above are "GENERIC".
std::string nvenc_status_name(uint32_t status);

// The version word of the function-list structure for API 12.2.
uint32_t nvenc_function_list_version();

// Loads `library` (a bare name searched the usual way, or a path) and runs
// the opening steps; see above for why it cannot succeed here.
Result<void> open_nvenc(const std::string& library = kNvencLibrary);

}  // namespace brivet
