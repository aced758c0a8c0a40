#include "platform/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace brivet::platform {
namespace {

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return ".";
}

// An XDG base variable counts only when it holds an absolute path.
std::optional<fs::path> xdg_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || *value != '/') return std::nullopt;
    return fs::path(value);
}

}  // namespace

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
