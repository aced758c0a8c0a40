/*
 * Turns hotkey text into modifier flags and one key code. The text is split on '+', each piece is
 * trimmed and lower-cased, then taken as a modifier or as the key. Modifiers are OR-ed together in
 * any order and may repeat; exactly one non-modifier key is allowed.
 */
#include "capture/hotkey/hotkey_parser.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/unicode_text.hpp"

namespace brivet {
namespace {

std::optional<std::uint32_t> modifier_flag(const std::string& piece) {
    if (piece == "alt") return hotkey_mod::alt;
    if (piece == "ctrl" || piece == "control") return hotkey_mod::control;
    if (piece == "shift") return hotkey_mod::shift;
    if (piece == "win" || piece == "super") return hotkey_mod::win;
    return std::nullopt;
}

std::optional<std::uint32_t> function_key(const std::string& piece) {
    // Accepts "f1" to "f24"; the value is read numerically, so "f09" is F9 while "f0" and "f25"
    // fail.
    if (piece.size() < 2 || piece[0] != 'f') return std::nullopt;
    std::uint32_t n = 0;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        char c = piece[i];
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
        if (n > 24) return std::nullopt;  // also stops overflow on long digit runs
    }
    if (n < 1) return std::nullopt;
    // F1 is 0x70, so n is added to 0x6F; for example "f9" gives 0x78.
    return 0x6F + n;
}

std::optional<std::uint32_t> key_code(const std::string& piece) {
    if (auto f = function_key(piece)) return f;
    if (piece.size() == 1) {
        char c = piece[0];
        // Letters take the code of their upper-case ASCII character, for example 's' gives 0x53;
        // digits keep their ASCII code.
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
    // `<=` lets the piece after the last '+' (or the whole text when there is none) be read; start
    // then passes the end. Empty text yields one empty piece and ends with "no key given".
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::size_t stop = plus == std::string_view::npos ? text.size() : plus;
        std::string_view raw = trim_unicode_space(text.substr(start, stop - start));
        start = stop + 1;
        // Empty pieces, as in "Ctrl++S" or a trailing '+', are skipped, so '+' itself cannot be
        // the key.
        if (raw.empty()) continue;
        std::string piece = ascii_lower(raw);
        if (auto flag = modifier_flag(piece)) {
            parsed.modifiers |= *flag;
            continue;
        }
        // A modifier may follow the key ("S+Ctrl" parses), but a second key fails.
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
