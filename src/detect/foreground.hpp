// The program in front and the programs with windows: the records the pages
// see, and the game label derived from the window in front.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "detect/place_names.hpp"
#include "detect/window_app.hpp"
#include "platform/window_system.hpp"

namespace brivet::detect {

// The record of the window in front, or none: no window, this program's own
// window, a title that is not valid UTF-8 or only white space, or a title the
// file manager or the program's earlier name shows.
std::optional<WindowApp> app_of_foreground_window(const platform::DesktopWindow& window);
std::optional<WindowApp> foreground_app(platform::WindowSystem& windows);

// The title of foreground_app, or none.
std::optional<std::string> foreground_window_title(platform::WindowSystem& windows);

// One entry per executable name (ASCII case ignored), the first window of a
// program winning, sorted by the lower-cased name; titled by the executable
// name without its ".exe" ending.
std::vector<WindowApp> app_list_of_windows(const std::vector<platform::DesktopWindow>& windows);
std::vector<WindowApp> enum_app_windows(platform::WindowSystem& windows);

// The game label of a program in front: the Roblox place name (or "Roblox")
// for the Roblox client, otherwise the trimmed title unless it only repeats
// the executable's name.
std::optional<std::string> game_name_of_app(const WindowApp& app, PlaceNames& places, bool allow_lookup);
std::optional<std::string> foreground_game_name(platform::WindowSystem& windows, PlaceNames& places, bool allow_lookup);
// The label for the status display: no web request is made.
std::optional<std::string> status_game_name(platform::WindowSystem& windows, PlaceNames& places);

// The last program other than this one that was in front, as the game
// watcher saw it. While this program's own window is in front, the pages'
// "program in front" is that one, so a page can pick the game the user just
// left.
class LastForeground {
public:
    // Notes the window in front when it is another program's.
    void note(platform::WindowSystem& windows);
    std::optional<WindowApp> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<WindowApp> last_;
};

// The program in front as get_foreground_app answers it: the window in front,
// or while this program's own window is in front, the last other one.
std::optional<WindowApp> foreground_app_for_pages(platform::WindowSystem& windows, const LastForeground& last);

}  // namespace brivet::detect
