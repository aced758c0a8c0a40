/*
 * Builds clip file names and chooses a free path for them. clip_name_at fills the placeholders of
 * a template from a broken-down local time and the game label. It then tidies spaces and dashes,
 * replaces characters that cannot stand in a file name, caps the length and appends ".mp4".
 * unique_clip_path then adds a " (n)" counter until the name is free in the folder.
 */
#include "save/clip_naming.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "base/files.hpp"
#include "base/unicode_text.hpp"

namespace brivet {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so a replacement that contains `from` is
        // never matched again.
        pos += to.size();
    }
    return text;
}

std::string trimmed(std::string_view s) { return std::string(trim_unicode_space(s)); }

// Leading and trailing '-', '_' and U+00B7 in any mix.
std::string strip_dashes(std::string_view s) {
    static constexpr std::string_view kMiddleDot = "\xC2\xB7";
    auto strip_front = [&](std::string_view& v) {
        for (;;) {
            if (!v.empty() && (v.front() == '-' || v.front() == '_')) {
                v.remove_prefix(1);
            } else if (v.starts_with(kMiddleDot)) {
                // U+00B7 takes two bytes in UTF-8. Any mix is removed, so "_-·Name·-" becomes
                // "Name".
                v.remove_prefix(2);
            } else {
                return;
            }
        }
    };
    auto strip_back = [&](std::string_view& v) {
        for (;;) {
            if (!v.empty() && (v.back() == '-' || v.back() == '_')) {
                v.remove_suffix(1);
            } else if (v.ends_with(kMiddleDot)) {
                v.remove_suffix(2);
            } else {
                return;
            }
        }
    };
    strip_front(s);
    strip_back(s);
    return std::string(s);
}

// The longest name a clip's stem takes part in is its user metadata's
// temporary file, "<stem> (n).user.json.tmp-<16 hex digits>"; with n up to
// five digits that adds 39 bytes, and a file name holds at most 255 bytes.
constexpr size_t kMaxStemBytes = 255 - 39;
// Both limits apply, so a stem of 200 two-byte characters is cut at 216 bytes.
constexpr size_t kMaxStemChars = 200;

// The longest start of UTF-8 text with at most `max_chars` Unicode scalar
// values and `max_bytes` bytes, cut only between characters.
std::string first_chars(const std::string& s, size_t max_chars, size_t max_bytes) {
    size_t end = 0;
    // Each step takes one lead byte and the continuation bytes (10xxxxxx) that follow it. A
    // character that would go past max_bytes ends the text: with a 3-byte limit, "aéé" gives "aé".
    for (size_t count = 0; end < s.size() && count < max_chars; ++count) {
        size_t next = end + 1;
        while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
        if (next > max_bytes) break;
        end = next;
    }
    return s.substr(0, end);
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of 128 and above are left alone, so UTF-8 letters survive. "Half-Life: Alyx"
        // becomes "Half-Life  Alyx", and clip_name_at later folds the double space.
        if (c <= 32 || std::string_view("\"*/:<>?\\|").find(ch) != std::string_view::npos) ch = ' ';
    }
    return trimmed(out);
}

std::string clip_name_at(std::string_view name_template, const std::optional<std::string>& game, const std::tm& at) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    const std::string year = fmt::format("{:04}", at.tm_year + 1900);
    const std::string month = fmt::format("{:02}", at.tm_mon + 1);
    const std::string day = fmt::format("{:02}", at.tm_mday);
    const std::string hour = fmt::format("{:02}", at.tm_hour);
    const std::string minute = fmt::format("{:02}", at.tm_min);
    const std::string second = fmt::format("{:02}", at.tm_sec);
    const std::string date = year + "-" + month + "-" + day;
    const std::string time = hour + "-" + minute + "-" + second;

    std::string text = trimmed(name_template);
    if (text.empty()) text = "Brivet {date} {time}";
    text = replace_all(text, "{datetime}", date + " " + time);
    text = replace_all(text, "{date}", date);
    text = replace_all(text, "{time}", time);
    text = replace_all(text, "{year}", year);
    text = replace_all(text, "{month}", month);
    text = replace_all(text, "{day}", day);
    text = replace_all(text, "{hour}", hour);
    text = replace_all(text, "{minute}", minute);
    text = replace_all(text, "{second}", second);
    // The label is cleaned before insertion, so "a/b" adds no folder. Without a game the
    // placeholder vanishes, and the spaces left around it are collapsed next.
    text = replace_all(text, "{game}", game ? sanitize_file_name(*game) : std::string());

    while (text.find("  ") != std::string::npos) text = replace_all(text, "  ", " ");
    // "{game} - {time}" without a game leaves "- 14-05-09", which becomes "14-05-09" here.
    text = trimmed(strip_dashes(trimmed(text)));
    // This pass catches forbidden characters written into the template itself, not only into the
    // game label.
    text = sanitize_file_name(text);
    if (text.empty()) text = "Brivet";
    // ".mp4" is appended after the cut, so the extension is never shortened.
    return first_chars(text, kMaxStemChars, kMaxStemBytes) + ".mp4";
}

std::string clip_name_from(std::string_view name_template, const std::optional<std::string>& game) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return clip_name_at(name_template, game, local);
}

fs::path unique_clip_path(const fs::path& folder, const std::string& name) {
    fs::path candidate = folder / name;
    std::error_code ec;
    // symlink_status makes even a dangling link count as taken.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    // If "Clip.mp4" is taken, the candidates are "Clip (2).mp4", "Clip (3).mp4" and so on.
    const std::string stem = name.ends_with(".mp4") ? name.substr(0, name.size() - 4) : name;
    for (unsigned n = 2;; ++n) {
        candidate = folder / fmt::format("{} ({}).mp4", stem, n);
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

}  // namespace brivet
