/*
 * Turns the platform's window records into WindowApp records and game labels. The foreground path
 * rejects this program's own window, unusable titles and filtered titles; the window list keeps
 * one entry per lower-cased executable name. Game labels ask PlaceNames for the Roblox client and
 * use the window title for anything else. LastForeground keeps the last outside program under a
 * mutex: note writes it, and foreground_app_for_pages reads it while this program's window is in
 * front.
 */
#include "detect/foreground.hpp"

#include <map>

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace {

// Titles that name no program: the file manager's and the program's earlier
// name.
bool is_filtered_title(std::string_view trimmed) {
    // ASCII case is ignored, so "Downloads - File Explorer" is filtered as well.
    const std::string lowered = ascii_lower(trimmed);
    return lowered == "file explorer" || lowered == "dulo" || lowered.ends_with(" - file explorer");
}

// Expects an already lowered name, as app_list_of_windows passes it.
bool is_hidden_program(std::string_view lowered_exe) {
    return lowered_exe == "dulo.exe" || lowered_exe == "explorer.exe" || lowered_exe == "textinputhost.exe" ||
           lowered_exe == "applicationframehost.exe";
}

}  // namespace

std::optional<WindowApp> app_of_foreground_window(const platform::DesktopWindow& window) {
    if (window.own) return std::nullopt;
    // UTF-8 validity is checked on the raw title only; the executable name and path are converted
    // lossily instead of rejected.
    if (window.title.empty() || !is_valid_utf8(window.title)) return std::nullopt;
    const std::string_view trimmed = trim_unicode_space(window.title);
    if (trimmed.empty() || is_filtered_title(trimmed)) return std::nullopt;
    return WindowApp{std::string(trimmed), utf8_lossy(window.exe), utf8_lossy(window.path)};
}

std::optional<WindowApp> foreground_app(platform::WindowSystem& windows) {
    auto active = windows.active_window();
    if (!active) return std::nullopt;
    return app_of_foreground_window(*active);
}

std::optional<std::string> foreground_window_title(platform::WindowSystem& windows) {
    auto app = foreground_app(windows);
    if (!app) return std::nullopt;
    return app->title;
}

std::vector<WindowApp> app_list_of_windows(const std::vector<platform::DesktopWindow>& windows) {
    // The map both removes duplicates and gives the sorted order; the contains check keeps the
    // first window seen for a key.
    std::map<std::string, WindowApp> by_exe;  // byte order of the lowered names
    for (const auto& w : windows) {
        if (w.own || w.title.empty() || w.path.empty() || w.exe.empty()) continue;
        std::string key = ascii_lower(w.exe);
        if (is_hidden_program(key)) continue;
        if (by_exe.contains(key)) continue;
        // Strips ".exe" and then ".EXE", so "Spotify.exe" becomes "Spotify", while an ending such
        // as ".Exe" stays.
        std::string title = strip_trailing(strip_trailing(w.exe, ".exe"), ".EXE");
        by_exe.emplace(std::move(key), WindowApp{std::move(title), utf8_lossy(w.exe), utf8_lossy(w.path)});
    }
    std::vector<WindowApp> out;
    out.reserve(by_exe.size());
    for (auto& [key, app] : by_exe) out.push_back(std::move(app));
    return out;
}

std::vector<WindowApp> enum_app_windows(platform::WindowSystem& windows) {
    return app_list_of_windows(windows.app_windows());
}

std::optional<std::string> game_name_of_app(const WindowApp& app, PlaceNames& places, bool allow_lookup) {
    // The cached place name comes first. With look-ups allowed, the place id is found, stored (a
    // missing id is stored as well) and then looked up by name. Any failure falls back to
    // "Roblox", so the Roblox client always gets a label.
    if (exe_name_matches(roblox_player_exe, app.exe)) {
        if (auto name = places.current_place_name(allow_lookup)) return name;
        if (allow_lookup) {
            auto id = places.find_place_id();
            places.store_place_id(id);
            if (id) {
                if (auto name = places.lookup_place_name(*id, true)) return name;
            }
        }
        return std::string("Roblox");
    }
    const std::string_view title = trim_unicode_space(app.title);
    // A title equal to the executable's name, ASCII case ignored, gives none; for example, title
    // "notepad.exe" with exe "Notepad.exe".
    if (title.empty() || eq_ignore_ascii_case(title, app.exe)) return std::nullopt;
    return std::string(title);
}

std::optional<std::string> foreground_game_name(platform::WindowSystem& windows, PlaceNames& places,
                                                bool allow_lookup) {
    auto app = foreground_app(windows);
    if (!app) return std::nullopt;
    return game_name_of_app(*app, places, allow_lookup);
}

std::optional<std::string> status_game_name(platform::WindowSystem& windows, PlaceNames& places) {
    return foreground_game_name(windows, places, false);
}

void LastForeground::note(platform::WindowSystem& windows) {
    auto active = windows.active_window();
    // A missing window, this program's own window or a rejected one leaves the last record
    // unchanged.
    if (!active || active->own) return;
    auto app = app_of_foreground_window(*active);
    if (!app) return;
    // The lock is held only for the assignment, not for the window query.
    std::lock_guard lock(mutex_);
    last_ = std::move(app);
}

std::optional<WindowApp> LastForeground::get() const {
    std::lock_guard lock(mutex_);
    return last_;
}

std::optional<WindowApp> foreground_app_for_pages(platform::WindowSystem& windows, const LastForeground& last) {
    auto active = windows.active_window();
    if (!active) return std::nullopt;
    // Gives none until note has recorded an outside program.
    if (active->own) return last.get();
    return app_of_foreground_window(*active);
}

}  // namespace brivet::detect
