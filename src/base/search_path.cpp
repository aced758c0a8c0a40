/*
 * Splits a PATH value into absolute folders and asks a caller-supplied finder about each folder in
 * turn, stopping at the first answer. find_program_on_path is that search with a finder that
 * accepts a regular, runnable file of exactly the given name.
 */
#include "base/search_path.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/files.hpp"

namespace brivet {

namespace fs = std::filesystem;

std::vector<fs::path> search_path_folders(std::string_view path_value) {
    std::vector<fs::path> folders;
    // Each pass takes the text up to the next colon; e.g. "/bin::lib:/usr/bin" gives /bin and
    // /usr/bin, skipping the empty and the relative entry.
    while (true) {
        const auto colon = path_value.find(':');
        const std::string_view entry = path_value.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(std::string(entry));
        if (colon == std::string_view::npos) break;
        path_value.remove_prefix(colon + 1);
    }
    return folders;
}

bool is_program_file(const fs::path& path) {
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing; access checks
    // against the real user's ids.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> find_on_search_path(
    std::string_view path_value, const std::function<std::optional<fs::path>(const fs::path& folder)>& find_in_folder) {
    for (const fs::path& folder : search_path_folders(path_value)) {
        if (auto found = find_in_folder(folder)) return found;
    }
    return std::nullopt;
}

std::optional<fs::path> find_program_on_path(std::string_view path_value, std::string_view name) {
    // A name that is not a plain file name is refused before any folder is looked at.
    if (!is_plain_file_name(name)) return std::nullopt;
    return find_on_search_path(path_value, [name](const fs::path& folder) -> std::optional<fs::path> {
        fs::path candidate = folder / std::string(name);
        if (is_program_file(candidate)) return candidate;
        return std::nullopt;
    });
}

std::string_view current_search_path() {
    const char* value = std::getenv("PATH");
    // An unset PATH gives the empty string, which yields no folders, so nothing is found.
    return value ? value : "";
}

}  // namespace brivet
