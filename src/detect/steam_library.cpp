/*
 * Line-based readers for Steam's quoted key-value text files. Both readers take the lines that
 * start, after trimming, with a quoted key, and split them at every double quote, so piece 3 is
 * the value. For "\"installdir\"\t\t\"Game\"" the pieces are "", "installdir", "\t\t", "Game" and
 * "". read_acf_value stops at the first matching line, while vdf_library_paths collects every
 * "path" line and collapses its doubled backslashes.
 */
#include "detect/steam_library.hpp"

#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace {

// n double quotes give n + 1 pieces; a line with no quote is one piece.
std::vector<std::string_view> split_quotes(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto q = line.find('"', start);
        if (q == std::string_view::npos) {
            pieces.push_back(line.substr(start));
            return pieces;
        }
        pieces.push_back(line.substr(start, q - start));
        start = q + 1;
    }
}

std::string single_backslashes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        // Each doubled pair is reduced to one, and a leftover odd backslash stays, so three in a
        // row become two.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The test uses <= so that empty text, or text ending in a line feed, still gives a last,
    // empty line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        const auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::optional<std::string> read_acf_value(std::string_view manifest, std::string_view key) {
    const std::string pattern = "\"" + std::string(key) + "\"";
    for (std::string_view line : split_lines(manifest)) {
        // The trimmed line is tested, but the untrimmed line is split; leading white space only
        // lands in piece 0, so the value is still piece 3.
        if (!trim_unicode_space(line).starts_with(pattern)) continue;
        auto pieces = split_quotes(line);
        // The first line with the key decides even when it has no value; later lines are not
        // tried.
        if (pieces.size() < 4) return std::nullopt;
        return std::string(pieces[3]);
    }
    return std::nullopt;
}

std::vector<std::string> vdf_library_paths(std::string_view vdf) {
    std::vector<std::string> paths;
    for (std::string_view line : split_lines(vdf)) {
        const std::string_view trimmed = trim_unicode_space(line);
        if (!trimmed.starts_with("\"path\"")) continue;
        auto pieces = split_quotes(trimmed);
        // Unlike read_acf_value, a short "path" line is skipped and the scan goes on.
        if (pieces.size() < 4) continue;
        paths.push_back(single_backslashes(pieces[3]));
    }
    return paths;
}

}  // namespace brivet::detect
