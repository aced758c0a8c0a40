/*
 * Works out the user's folders on Linux. The home folder comes from HOME, else the password
 * database, else "."; the XDG data and configuration bases come from their variables when those
 * hold absolute paths, else from the usual folders under home. The videos folder is read from the
 * XDG_VIDEOS_DIR entry of user-dirs.dirs in the configuration base, and the executable's folder
 * from /proc/self/exe.
 */
#include "platform/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace brivet::platform {
namespace {

// An XDG base variable counts only when it holds an absolute path.
std::optional<fs::path> xdg_variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset, empty or relative value is ignored, so the caller falls back to its default under
    // home.
    if (!value || *value != '/') return std::nullopt;
    return fs::path(value);
}

// The value of one entry of user-dirs.dirs: a quoted "$HOME/..." or absolute
// path, with backslash escapes.
std::optional<fs::path> user_dirs_value(const std::string& line, std::string_view key) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The key must be followed at once by '=', so "XDG_VIDEOS_DIRX=" and "XDG_VIDEOS_DIR =" do not
    // match.
    if (!rest.starts_with(key) || rest.substr(key.size()).substr(0, 1) != "=") return std::nullopt;
    rest.remove_prefix(key.size() + 1);
    if (rest.size() < 2 || rest.front() != '"') return std::nullopt;
    rest.remove_prefix(1);
    std::string value;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            // $HOME is expanded only as a prefix followed by '/' or by nothing: "$HOME/Videos"
            // gives the home folder plus Videos, while "$HOMEx/Videos" is rejected.
            if (value.starts_with("$HOME")) {
                const std::string tail = value.substr(5);
                if (!tail.empty() && tail.front() != '/') return std::nullopt;
                return home_folder() / fs::path(tail).relative_path();
            }
            if (value.starts_with("/")) return fs::path(value);
            return std::nullopt;
        }
        // A backslash takes the next character as it is, so \" does not end the value.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
    }
    // A value with no closing quote gives none.
    return std::nullopt;
}

}  // namespace

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return ".";
}

std::optional<fs::path> user_videos_folder() {
    std::ifstream in(user_config_base() / "user-dirs.dirs");
    std::optional<fs::path> found;
    for (std::string line; std::getline(in, line);) {
        // Every line is read, so when the key appears more than once the last entry wins.
        if (auto value = user_dirs_value(line, "XDG_VIDEOS_DIR")) found = std::move(value);
    }
    return found;
}

fs::path user_data_base() {
    if (auto v = xdg_variable("XDG_DATA_HOME")) return *v;
    return home_folder() / ".local" / "share";
}

fs::path user_config_base() {
    if (auto v = xdg_variable("XDG_CONFIG_HOME")) return *v;
    return home_folder() / ".config";
}

std::optional<fs::path> executable_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

}  // namespace brivet::platform
