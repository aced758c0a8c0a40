/*
 * Finds a program's icon as RGBA pixels. It first asks the window system for a window icon tied to
 * the executable. Failing that, it matches the executable against the Exec and TryExec programs of
 * desktop entries. It then resolves the entry's Icon name to a PNG under the icon roots and
 * decodes that file. The search folders are read from the environment, and the first match in
 * folder order wins.
 */
#include "platform/linux/desktop_app_icons.hpp"

#include <array>
#include <cstdlib>
#include <fstream>

#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/png_decode.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

// An absolute program matches only when it is the same file as exe; a missing file or a filesystem
// error counts as no match. A bare name is compared with exe's file name alone, so "firefox"
// matches /usr/lib/firefox/firefox.
bool names_program(const std::string& program, const fs::path& exe) {
    if (program.empty()) return false;
    if (program.front() == '/') {
        std::error_code ec;
        return fs::equivalent(program, exe, ec) && !ec;
    }
    return program == exe.filename().string();
}

}  // namespace

IconSearchDirs icon_search_dirs_from_env() {
    IconSearchDirs dirs;
    const auto home = env_path("HOME");
    if (auto data_home = env_path("XDG_DATA_HOME")) {
        dirs.data_dirs.push_back(*data_home);
    } else if (home) {
        dirs.data_dirs.push_back(*home / ".local" / "share");
    }
    // An unset or empty XDG_DATA_DIRS falls back to the default; empty and relative pieces are
    // dropped, e.g. "/opt/share::rel:/usr/share" yields /opt/share and /usr/share.
    std::string data_dirs = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS")
                                ? std::getenv("XDG_DATA_DIRS")
                                : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= data_dirs.size()) {
        const auto colon = data_dirs.find(':', start);
        const std::string dir = data_dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && dir.front() == '/') dirs.data_dirs.emplace_back(dir);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (home) dirs.home_icons = *home / ".icons";
    return dirs;
}

std::optional<std::string> desktop_entry_icon(const IconSearchDirs& dirs, const fs::path& exe) {
    std::optional<std::string> icon;
    // Entries without an Icon are passed over even when their program matches; the walk stops at
    // the first entry that has both.
    for_each_desktop_entry(dirs.data_dirs, [&](const fs::path& file) {
        auto entry = read_desktop_entry(file);
        if (!entry || entry->icon.empty()) return false;
        if (names_program(exec_program(entry->exec), exe) || names_program(entry->try_exec, exe)) {
            icon = entry->icon;
            return true;
        }
        return false;
    });
    return icon;
}

std::optional<fs::path> find_theme_icon(const IconSearchDirs& dirs, const std::string& icon) {
    std::error_code ec;
    if (!icon.empty() && icon.front() == '/') {
        if (fs::path(icon).extension() == ".png" && fs::is_regular_file(icon, ec)) return fs::path(icon);
        return std::nullopt;
    }
    // A name containing a slash is never looked up, so every candidate path stays inside an icon
    // root.
    if (icon.empty() || icon.find('/') != std::string::npos) return std::nullopt;
    static constexpr std::array sizes = {"256x256", "128x128", "96x96", "64x64", "48x48",
                                         "512x512", "32x32",   "24x24", "16x16"};
    std::vector<fs::path> icon_roots;
    if (dirs.home_icons) icon_roots.push_back(*dirs.home_icons);
    for (const auto& data : dirs.data_dirs) icon_roots.push_back(data / "icons");
    const std::string file = icon + ".png";
    // Size is the outer loop: every root is tried at 256x256 before any root at 128x128, and
    // 512x512 only after 48x48 has failed everywhere.
    for (const char* size : sizes) {
        for (const auto& root : icon_roots) {
            const fs::path candidate = root / "hicolor" / size / "apps" / file;
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
    }
    for (const auto& data : dirs.data_dirs) {
        // Pixmaps are tried as name.png first, then as the bare name, which is accepted only if it
        // already ends in .png.
        for (const std::string& name : {file, icon}) {
            const fs::path candidate = data / "pixmaps" / name;
            if (candidate.extension() == ".png" && fs::is_regular_file(candidate, ec)) return candidate;
        }
    }
    return std::nullopt;
}

namespace {

class DesktopAppIcons : public AppIconSource {
public:
    DesktopAppIcons(std::shared_ptr<WindowSystem> windows, IconSearchDirs dirs)
        : windows_(std::move(windows)), dirs_(std::move(dirs)) {}

    // Any step that finds nothing ends the search with no icon.
    std::optional<RgbaImage> icon_for_executable(const fs::path& exe) override {
        if (windows_) {
            if (auto icon = windows_->window_icon_for(exe.string())) return icon;
        }
        auto name = desktop_entry_icon(dirs_, exe);
        if (!name) return std::nullopt;
        auto file = find_theme_icon(dirs_, *name);
        if (!file) return std::nullopt;
        return read_png_rgba(*file);
    }

private:
    std::shared_ptr<WindowSystem> windows_;
    IconSearchDirs dirs_;
};

}  // namespace

std::unique_ptr<AppIconSource> make_desktop_app_icons(std::shared_ptr<WindowSystem> windows, IconSearchDirs dirs) {
    return std::make_unique<DesktopAppIcons>(std::move(windows), std::move(dirs));
}

}  // namespace brivet::platform
