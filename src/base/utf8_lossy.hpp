// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD (for
// showing the output of external programs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivet {

inline std::string utf8_lossy(std::string_view in) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<uint8_t>(in[i]);
        size_t len = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, min = 0x10000;
        }
        bool ok = len != 0 && i + len <= in.size();
        uint32_t cp = len ? (b & (0x7F >> len)) : 0;
        for (size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<uint8_t>(in[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            ++i;
        }
    }
    return out;
}

}  // namespace brivet
