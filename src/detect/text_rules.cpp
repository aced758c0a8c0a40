/*
 * Implements the detection text rules: matching executable names with an optional ".exe" on the
 * configured side, stripping a suffix repeated any number of times, and lower-casing UTF-8 one
 * code point at a time through the C.UTF-8 locale.
 */
#include "detect/text_rules.hpp"

#include <locale.h>
#include <wctype.h>

namespace brivet::detect {

namespace {

// The C.UTF-8 locale knows the simple case mappings of all of Unicode; it is
// opened once and used through the _l functions, so the process locale never
// matters.
locale_t utf8_ctype() {
    // newlocale gives null when C.UTF-8 is unavailable. The null is cached as well, and
    // lower_unicode then lowers only ASCII.
    static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

bool exe_name_matches(std::string_view configured, std::string_view process_exe) {
    if (eq_ignore_ascii_case(configured, process_exe)) return true;
    constexpr std::string_view exe = ".exe";
    // The test is > and not >=, so a configured name of just ".exe" is never cut to an empty name
    // that would match an empty process name.
    if (configured.size() > exe.size() &&
        eq_ignore_ascii_case(configured.substr(configured.size() - exe.size()), exe)) {
        return eq_ignore_ascii_case(configured.substr(0, configured.size() - exe.size()), process_exe);
    }
    return false;
}

std::string strip_trailing(std::string_view s, std::string_view suffix) {
    // An empty suffix would always match and never shorten s, so the loop below would not end.
    if (suffix.empty()) return std::string(s);
    while (s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix) {
        s.remove_suffix(suffix.size());
    }
    return std::string(s);
}

std::string lower_unicode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t loc = utf8_ctype();
    std::size_t i = 0;
    while (i < s.size()) {
        auto d = decode_utf8_char(s.substr(i));
        // One byte that does not start a valid sequence becomes one U+FFFD, and decoding resumes
        // at the very next byte.
        if (!d) {
            ++i;
            append_utf8(out, 0xFFFD);
            continue;
        }
        i += d->len;
        char32_t lowered = d->cp;
        if (lowered < 0x80) {
            lowered = static_cast<char32_t>(ascii_lower(static_cast<char>(lowered)));
        } else if (loc != static_cast<locale_t>(nullptr)) {
            // towlower_l maps one code point to one, so a lowering that needs several code points
            // keeps its single-code-point form.
            lowered = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(lowered), loc));
        }
        append_utf8(out, lowered);
    }
    return out;
}

}  // namespace brivet::detect
