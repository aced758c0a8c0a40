#include "capture/hotkey/hotkey_parser.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brivet {
namespace {

// Decodes the UTF-8 sequence at s[i]; sets len to its length (1 for a stray byte).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t need = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (need == 1 || i + need > s.size()) {
        len = 1;
        return b;
    }
    char32_t c = b & (0x7F >> need);
    for (std::size_t k = 1; k < need; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    len = need;
    return c;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
    // Leading.
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 0;
        if (!is_unicode_space(decode_at(s, i, len))) break;
        i += len;
    }
    s.remove_prefix(i);
    // Trailing: walk forward, remembering where the last non-space ended.
    std::size_t end = 0;
    for (std::size_t j = 0; j < s.size();) {
        std::size_t len = 0;
        bool space = is_unicode_space(decode_at(s, j, len));
        j += len;
        if (!space) end = j;
    }
    return s.substr(0, end);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::uint32_t> modifier_flag(const std::string& piece) {
    if (piece == "alt") return hotkey_mod::alt;
    if (piece == "ctrl" || piece == "control") return hotkey_mod::control;
    if (piece == "shift") return hotkey_mod::shift;
    if (piece == "win" || piece == "super") return hotkey_mod::win;
    return std::nullopt;
}

std::optional<std::uint32_t> function_key(const std::string& piece) {
    if (piece.size() < 2 || piece[0] != 'f') return std::nullopt;
    std::uint32_t n = 0;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        char c = piece[i];
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
        if (n > 24) return std::nullopt;  // also stops overflow on long digit runs
    }
    if (n < 1) return std::nullopt;
    return 0x6F + n;
}

std::optional<std::uint32_t> key_code(const std::string& piece) {
    if (auto f = function_key(piece)) return f;
    if (piece.size() == 1) {
        char c = piece[0];
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
    }
    if (piece == "space") return 0x20;
    if (piece == "pageup") return 0x21;
    if (piece == "pagedown") return 0x22;
    if (piece == "end") return 0x23;
    if (piece == "home") return 0x24;
    if (piece == "insert") return 0x2D;
    if (piece == "delete") return 0x2E;
    return std::nullopt;
}

}  // namespace

Result<ParsedHotkey> parse_hotkey(std::string_view text) {
    ParsedHotkey parsed;
    bool have_key = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::size_t stop = plus == std::string_view::npos ? text.size() : plus;
        std::string_view raw = trim_unicode_space(text.substr(start, stop - start));
        start = stop + 1;
        if (raw.empty()) continue;
        std::string piece = ascii_lower(raw);
        if (auto flag = modifier_flag(piece)) {
            parsed.modifiers |= *flag;
            continue;
        }
        if (have_key) return fail("more than one non-modifier key");
        auto code = key_code(piece);
        if (!code) return failf("unknown key \"{}\"", piece);
        parsed.key = *code;
        have_key = true;
    }
    if (!have_key) return fail("no key given");
    return parsed;
}

}  // namespace brivet
