/*
 * Makes tool paths absolute; media_input also requires a regular file.
 */
#include "edit/media_path.hpp"

namespace brivet::edit {

fs::path absolute_path(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    // If the absolute form cannot be made, the path is kept as given and only normalised.
    if (ec) abs = path;
    return abs.lexically_normal();
}

Result<fs::path> media_input(const fs::path& path) {
    fs::path abs = absolute_path(path);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(abs, ec)) return failf("{} is not a file", path.string());
    return abs;
}

}  // namespace brivet::edit
