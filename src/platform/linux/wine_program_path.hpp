// Where the Windows program of a Wine or Proton process lives on this
// machine. Such a process's executable is the Wine loader; the program it
// runs is the Windows path of its command line, which its prefix (WINEPREFIX,
// else ~/.wine) maps to a Linux path: "C:\" to the prefix's drive_c, other
// drives through the links in its dosdevices folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brivet::platform {

// The Linux file a Windows path names under a Wine prefix; a path without a
// drive is taken from `working_folder`. Letter case of the Windows path need
// not match the files' (Windows ignores it). None unless it names an
// existing regular file.
std::optional<std::filesystem::path> wine_unix_path(std::string_view windows_path, const std::filesystem::path& prefix,
                                                    const std::filesystem::path& working_folder);

// The value of one variable in a raw NUL-separated environment block.
std::optional<std::string> environment_value(std::string_view block, std::string_view name);

}  // namespace brivet::platform
