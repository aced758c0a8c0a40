// Opens a URL or a file with the user's default program.
#pragma once

#include <string>

#include "base/error.hpp"

namespace brivet::platform {

class Opener {
public:
    virtual ~Opener() = default;
    // Fails with "could not open {target}".
    virtual Result<void> open(const std::string& target) = 0;
};

}  // namespace brivet::platform
