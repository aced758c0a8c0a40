// The executable file behind a running process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivet::platform {

class ProcessImages {
public:
    virtual ~ProcessImages() = default;
    // The full path of the process's executable, or none when it cannot be
    // read (the process ended, or belongs to another user).
    virtual std::optional<std::string> image_path(std::uint32_t pid) = 0;
};

}  // namespace brivet::platform
