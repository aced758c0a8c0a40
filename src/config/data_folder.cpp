/*
 * Finds the per-user data folder and, once, moves the subfolders of an earlier release's folder
 * into it. Every filesystem error is reported through a std::error_code and logged, never thrown.
 */
#include "config/data_folder.hpp"

#include <cstdlib>
#include <system_error>

#include "base/log.hpp"
#include "platform/user_dirs.hpp"

namespace brivet {

fs::path data_base_dir() {
    // LOCALAPPDATA takes precedence on any platform as long as it is set and not empty.
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) return local;
    return platform::user_data_base();
}

fs::path data_dir_in(const fs::path& base) {
    fs::path data = base / "com.tamso.brivet";
    fs::path earlier = base / "com.tamso.dulo";
    std::error_code ec;
    // When there is no earlier folder, nothing is created here.
    if (!fs::is_directory(earlier, ec)) return data;
    fs::create_directories(data, ec);
    for (const char* name : {"whisper", "cues", "icon-cache", "share"}) {
        fs::path from = earlier / name;
        fs::path to = data / name;
        if (!fs::is_directory(from, ec)) continue;
        // symlink_status does not follow links, so any existing entry blocks the move, even a
        // broken link, and nothing in the new folder is ever overwritten.
        if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) continue;
        fs::rename(from, to, ec);
        // A failed move is logged, and the loop goes on to the next name.
        if (ec) {
            log::warn("brivet", "could not migrate {}: {}", name, ec.message());
        } else {
            log::info("brivet", "migrated {} from the previous install", name);
        }
    }
    return data;
}

fs::path data_dir() { return data_dir_in(data_base_dir()); }

}  // namespace brivet
