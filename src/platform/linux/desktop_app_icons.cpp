#include "platform/linux/desktop_app_icons.hpp"

#include <array>
#include <cstdlib>
#include <fstream>

#include "platform/linux/png_decode.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

struct DesktopEntry {
    std::string exec;
    std::string try_exec;
    std::string icon;
};

// The keys of the [Desktop Entry] group that matter here.
std::optional<DesktopEntry> read_desktop_entry(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    DesktopEntry entry;
    bool in_main_group = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Exec") entry.exec = value;
        if (key == "TryExec") entry.try_exec = value;
        if (key == "Icon") entry.icon = value;
    }
    return entry;
}

// The program of an Exec value: its first word, unquoted.
std::string exec_program(const std::string& exec) {
    if (exec.empty()) return {};
    if (exec.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i < exec.size(); ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                out += exec[++i];
            } else if (exec[i] == '"') {
                break;
            } else {
                out += exec[i];
            }
        }
        return out;
    }
    return exec.substr(0, exec.find(' '));
}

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
    for (const auto& data : dirs.data_dirs) {
        std::error_code ec;
        fs::recursive_directory_iterator it(data / "applications", ec);
        if (ec) continue;
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it.depth() > 1) it.disable_recursion_pending();
            if (it->path().extension() != ".desktop") continue;
            auto entry = read_desktop_entry(it->path());
            if (!entry || entry->icon.empty()) continue;
            if (names_program(exec_program(entry->exec), exe) || names_program(entry->try_exec, exe)) {
                return entry->icon;
            }
        }
    }
    return std::nullopt;
}

std::optional<fs::path> find_theme_icon(const IconSearchDirs& dirs, const std::string& icon) {
    std::error_code ec;
    if (!icon.empty() && icon.front() == '/') {
        if (fs::path(icon).extension() == ".png" && fs::is_regular_file(icon, ec)) return fs::path(icon);
        return std::nullopt;
    }
    if (icon.empty() || icon.find('/') != std::string::npos) return std::nullopt;
    static constexpr std::array sizes = {"256x256", "128x128", "96x96", "64x64", "48x48", "512x512",
                                         "32x32",   "24x24",   "16x16"};
    std::vector<fs::path> icon_roots;
    if (dirs.home_icons) icon_roots.push_back(*dirs.home_icons);
    for (const auto& data : dirs.data_dirs) icon_roots.push_back(data / "icons");
    const std::string file = icon + ".png";
    for (const char* size : sizes) {
        for (const auto& root : icon_roots) {
            const fs::path candidate = root / "hicolor" / size / "apps" / file;
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
    }
    for (const auto& data : dirs.data_dirs) {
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
