// Desktop entries (the ".desktop" files of the applications folders): the
// keys of their main group that the program uses, the program an Exec line
// starts, and the installed programs they list.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installed_programs.hpp"

namespace brivet::platform {

struct DesktopEntry {
    std::string exec;
    std::string try_exec;
    std::string icon;
};

// The keys of the file's [Desktop Entry] group; none when it cannot be read.
std::optional<DesktopEntry> read_desktop_entry(const std::filesystem::path& file);

// The arguments of an Exec value, split and unquoted by the desktop entry
// rules (never by a shell): words separated by spaces, double-quoted words
// with \" \` \$ \\ escaped inside.
std::vector<std::string> exec_arguments(std::string_view exec);

// The program an Exec value starts: its first argument, or the one "env"
// (with its variable settings and options) runs. Empty when there is none.
std::string exec_program(std::string_view exec);

// Each "<data dir>/applications" folder's desktop entries (and one level of
// sub-folders), in order, each entry's path handed to `visit` until it
// answers true.
void for_each_desktop_entry(const std::vector<std::filesystem::path>& data_dirs,
                            const std::function<bool(const std::filesystem::path&)>& visit);

// Installed programs from the Exec and TryExec lines of the desktop entries
// under the data folders; a bare program name is looked up on `search_path`
// (a PATH value).
std::unique_ptr<InstalledPrograms> make_desktop_entry_programs(std::vector<std::filesystem::path> data_dirs,
                                                               std::string search_path);

}  // namespace brivet::platform
