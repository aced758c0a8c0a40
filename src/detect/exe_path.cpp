/*
 * Finds an executable's full path from its file name by trying four sources in turn, each giving
 * none on any failure instead of an error. Running processes come from the process table and their
 * image paths, the search path from base/search_path, and installed programs from the optional
 * desktop list. The last source covers a few programs in their usual per-user folders, read
 * through the error-swallowing folder_probe helpers. Every source checks that a path exists before
 * returning it.
 */
#include "detect/exe_path.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/files.hpp"
#include "base/search_path.hpp"
#include "detect/folder_probe.hpp"
#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> discord_candidates(std::string_view name) {
    const auto local = env_path("LOCALAPPDATA");
    if (!local) return {};
    const fs::path base = *local / strip_trailing(name, ".exe");
    std::vector<fs::path> builds;
    for (const auto& entry : list_folder(base)) {
        if (entry.path().filename().string().starts_with("app-")) builds.push_back(entry.path());
    }
    // Byte-wise highest first, so app-1.0.9 comes before app-1.0.10.
    std::sort(builds.begin(), builds.end());
    // std::sort orders the folders ascending, and reversing puts the byte-wise highest first.
    std::reverse(builds.begin(), builds.end());
    // Only the paths are built here; find_in_known_layouts checks that each file exists.
    for (auto& b : builds) b /= fs::path(std::string(name));
    return builds;
}

// Version folders under both roots count only when they hold the executable, newest modification
// time first.
std::vector<fs::path> roblox_candidates(std::string_view name) {
    const auto local = env_path("LOCALAPPDATA");
    if (!local) return {};
    struct Version {
        fs::path folder;
        fs::file_time_type modified;
    };
    std::vector<Version> versions;
    for (const fs::path& root :
         {*local / "Roblox" / "Versions", *local / "Packages" / "Roblox.Roblox" / "LocalCache"}) {
        for (const auto& entry : list_folder(root)) {
            if (!is_file(entry.path() / fs::path(std::string(name)))) continue;
            std::error_code ec;
            auto modified = fs::last_write_time(entry.path(), ec);
            // An unreadable time becomes the system clock's epoch, so that folder sorts after any
            // folder with a readable time.
            if (ec) modified = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
            versions.push_back({entry.path(), modified});
        }
    }
    // The sort is stable, so folders with equal times keep listing order, and the Versions root
    // comes before the Packages root.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const Version& a, const Version& b) { return a.modified > b.modified; });
    std::vector<fs::path> out;
    for (const auto& v : versions) out.push_back(v.folder / fs::path(std::string(name)));
    return out;
}

}  // namespace

// The name is trimmed of Unicode white space first; an empty name or a failed snapshot gives none.
// Processes whose image path is unreadable or empty are skipped, and the search goes on.
std::optional<std::string> find_running_exe_path(ProcessView processes, std::string_view name) {
    const std::string_view wanted = trim_unicode_space(name);
    if (wanted.empty()) return std::nullopt;
    auto snapshot = processes.table.snapshot();
    if (!snapshot) return std::nullopt;
    for (const auto& p : *snapshot) {
        if (!exe_name_matches(wanted, p.exe)) continue;
        auto path = processes.images.image_path(p.pid);
        if (path && !path->empty()) return utf8_lossy(*path);
    }
    return std::nullopt;
}

std::optional<std::string> find_exe_on_search_path(std::string_view name, std::string_view path_value) {
    // Names that is_plain_file_name rejects find nothing.
    if (!is_plain_file_name(name)) return std::nullopt;
    auto found = find_on_search_path(path_value, [name](const fs::path& folder) -> std::optional<fs::path> {
        // The exact name is tried first; the folder is listed only when that is not a program
        // file.
        if (is_program_file(folder / std::string(name))) return folder / std::string(name);
        // Names differ in case and ending: "Discord.exe" is "discord" here.
        std::vector<fs::path> matching;
        for (const auto& entry : list_folder(folder)) {
            if (exe_name_matches(name, entry.path().filename().native()) && is_program_file(entry.path())) {
                matching.push_back(entry.path());
            }
        }
        if (matching.empty()) return std::nullopt;
        // Among several case-insensitive matches, the lowest path in byte order wins, so the
        // result does not depend on listing order.
        return *std::min_element(matching.begin(), matching.end());
    });
    if (!found) return std::nullopt;
    return found->string();
}

std::optional<std::string> find_installed_program(platform::InstalledPrograms* installed, std::string_view name) {
    // A null list of installed programs gives none.
    if (!installed || !is_plain_file_name(name)) return std::nullopt;
    return installed->find_program([name](std::string_view file_name) { return exe_name_matches(name, file_name); });
}

std::optional<std::string> find_in_known_layouts(std::string_view name) {
    if (!is_plain_file_name(name)) return std::nullopt;
    // The lowered name only picks the layout; candidates are built from the name as given.
    const std::string lowered = ascii_lower(name);
    std::vector<fs::path> candidates;
    if (lowered == "discord.exe" || lowered == "discordptb.exe" || lowered == "discordcanary.exe") {
        candidates = discord_candidates(name);
    } else if (lowered == "spotify.exe") {
        const auto appdata = env_path("APPDATA");
        if (!appdata || !env_path("PROGRAMFILES")) return std::nullopt;
        candidates.push_back(*appdata / "Spotify" / "Spotify.exe");
    } else if (lowered == "robloxplayerbeta.exe" || lowered == "robloxstudiobeta.exe") {
        candidates = roblox_candidates(name);
    }
    // The first existing candidate wins, in the order the builder produced (newest first for
    // Discord and Roblox).
    for (const auto& c : candidates) {
        if (is_file(c)) return c.string();
    }
    return std::nullopt;
}

// Each later source runs only when every earlier one gave none.
std::optional<std::string> resolve_exe_path(ProcessView processes, std::string_view name) {
    if (auto running = find_running_exe_path(processes, name)) return running;
    if (auto on_path = find_exe_on_search_path(name, current_search_path())) return on_path;
    if (auto installed = find_installed_program(processes.installed, name)) return installed;
    return find_in_known_layouts(name);
}

}  // namespace brivet::detect
