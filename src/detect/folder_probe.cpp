/*
 * Thin wrappers over getenv and std::filesystem that use the error_code overloads, so no call
 * throws; failures read as false, none or an empty list.
 */
#include "detect/folder_probe.hpp"

#include <cstdlib>

namespace brivet::detect {

namespace fs = std::filesystem;

std::optional<fs::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    // A set but empty variable counts as unset.
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return entries;
    // Incrementing with an error_code ends the loop at the first unreadable entry and keeps the
    // entries gathered so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(*it);
    }
    return entries;
}

}  // namespace brivet::detect
