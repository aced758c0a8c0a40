// Bytes as UTF-8 text, each byte that does not belong to a well-formed
// sequence replaced by U+FFFD (for showing the output of external programs).
#pragma once

#include <string>
#include <string_view>

#include "base/unicode_text.hpp"

namespace brivet {

inline std::string utf8_lossy(std::string_view in) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (auto d = decode_utf8_char(in)) {
            out.append(in.substr(0, d->len));
            in.remove_prefix(d->len);
        } else {
            out.append(kReplacement);
            in.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace brivet
