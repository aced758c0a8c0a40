// Launch at login through an XDG autostart entry:
// ${XDG_CONFIG_HOME:-~/.config}/autostart/brivet.desktop. The entry of the
// program's earlier name, dulo.desktop, is always removed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/autostart.hpp"

namespace brivet {

class XdgAutostart : public platform::Autostart {
public:
    Result<void> set_enabled(bool enabled) override;
};

// The folder of autostart entries from XDG_CONFIG_HOME and HOME.
std::filesystem::path autostart_folder();
// The entry that starts `exe`; the path is quoted the way a desktop entry's
// Exec key quotes an argument, so spaces and quotes in it survive.
std::string autostart_entry(std::string_view exe);

}  // namespace brivet
