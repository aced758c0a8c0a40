/*
 * Turns a window title into a game label by trimming it, dropping a Roblox ending, and keeping
 * what comes before the first '|' or '-'.
 */
#include "detect/title_label.hpp"

#include <string_view>

#include "base/unicode_text.hpp"

namespace brivet::detect {

std::string game_label_from_title(const std::string& title) {
    std::string_view t = trim_unicode_space(title);
    // 9 is the length of both endings.
    if (t.size() >= 9 && (t.ends_with(" - Roblox") || t.ends_with(" | Roblox"))) t.remove_suffix(9);
    // Any hyphen cuts, so "Half-Life" gives "Half".
    if (size_t cut = t.find_first_of("|-"); cut != std::string_view::npos) t = t.substr(0, cut);
    return std::string(trim_unicode_space(t));
}

}  // namespace brivet::detect
