/*
 * Maps a Windows path, as seen by a Wine process, to the Linux file it names under a Wine prefix.
 * A drive letter is resolved through the prefix's dosdevices link, or drive_c for C; a path
 * starting with '/' is taken as a Linux path, and a drive-less one as relative to the working
 * folder. The remaining components are then walked one at a time with case-insensitive lookup.
 * Another helper reads one variable out of a raw NUL-separated environment block.
 */
#include "platform/linux/wine_program_path.hpp"

#include <vector>

#include "base/ascii_text.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

// Splits on both separator kinds and drops empty and "." parts, so "\Games\\./a.exe" gives
// ["Games", "a.exe"] and a trailing separator adds nothing.
std::vector<std::string> windows_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t cut = path.find_first_of("\\/", start);
        const std::string_view part = path.substr(start, cut == std::string_view::npos ? cut : cut - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    return parts;
}

// The entry of `folder` that is `name`, or the one that equals it ignoring
// ASCII case when there is no exact one.
std::optional<fs::path> find_entry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // The exact name is tried first to avoid listing the folder; when several entries differ from
    // the name only in case, the first in directory order is used.
    if (fs::exists(folder / name, ec)) return folder / name;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::string entry = it->path().filename().string();
        if (eq_ignore_ascii_case(entry, name)) return it->path();
    }
    return std::nullopt;
}

// The Linux folder a drive letter stands for in the prefix.
std::optional<fs::path> drive_folder(char letter, const fs::path& prefix) {
    const char lower = ascii_lower(letter);
    std::error_code ec;
    const fs::path device = prefix / "dosdevices" / std::string{lower, ':'};
    // The dosdevices entry is a link to the drive's folder, resolved here to its real path.
    if (fs::is_directory(device, ec)) return fs::canonical(device, ec);
    // Without a dosdevices entry, only drive C has a fallback, the prefix's drive_c folder.
    if (lower == 'c' && fs::is_directory(prefix / "drive_c", ec)) return prefix / "drive_c";
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> wine_unix_path(std::string_view windows_path, const fs::path& prefix,
                                       const fs::path& working_folder) {
    fs::path folder;
    std::string_view rest = windows_path;
    if (rest.size() >= 2 && ascii_lower(rest[0]) >= 'a' && ascii_lower(rest[0]) <= 'z' && rest[1] == ':') {
        auto drive = drive_folder(rest[0], prefix);
        if (!drive) return std::nullopt;
        folder = *drive;
        rest.remove_prefix(2);
    } else if (rest.starts_with("/")) {
        folder = "/";  // Wine also runs programs named by their Linux path
    } else if (rest.starts_with("\\")) {
        return std::nullopt;  // a network or device path
    } else {
        if (working_folder.empty()) return std::nullopt;
        folder = working_folder;
    }
    fs::path path = folder;
    for (const std::string& part : windows_components(rest)) {
        // ".." is refused outright rather than resolved.
        if (part == "..") return std::nullopt;
        auto entry = find_entry(path, part);
        if (!entry) return std::nullopt;
        path = *entry;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::optional<std::string> environment_value(std::string_view block, std::string_view name) {
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view entry = block.substr(start, end - start);
        // The name must be followed by '=', so asking for PATH does not match "PATHX=..."; "NAME="
        // gives an empty value, and the first matching entry wins.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace brivet::platform
