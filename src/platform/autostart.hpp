// Starting the program when the user logs in.
#pragma once

#include "base/error.hpp"

namespace brivet::platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    // Brings the login entry into the wanted state; always removes the entry
    // of the program's earlier name.
    virtual Result<void> set_enabled(bool enabled) = 0;
};

}  // namespace brivet::platform
