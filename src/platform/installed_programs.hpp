// Programs the desktop lists as installed, found by their executable's file
// name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brivet::platform {

class InstalledPrograms {
public:
    virtual ~InstalledPrograms() = default;
    // The full path of the first installed program whose executable's file
    // name `matches` accepts, or none.
    virtual std::optional<std::string> find_program(const std::function<bool(std::string_view file_name)>& matches) = 0;
};

}  // namespace brivet::platform
