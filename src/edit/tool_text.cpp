#include "edit/tool_text.hpp"

#include <cmath>
#include <cstdint>

namespace brivet::edit {

std::string utf8_lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        size_t len = 0;
        std::uint32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // Take the longest valid prefix; an invalid sequence becomes one U+FFFD.
        size_t good = 1;
        if (len != 0) {
            while (good < len && i + good < n) {
                unsigned char b = s[i + good];
                bool ok = (good == 1) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
                if (!ok) break;
                ++good;
            }
        }
        if (len != 0 && good == len) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            i += good;
        }
    }
    return out;
}

std::string tool_message(std::string_view bytes) {
    std::string text = utf8_lossy(bytes);
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string secs6(double secs) {
    if (!std::isfinite(secs)) secs = 0;
    return fmt::format("{:.6f}", secs);
}

std::string kbps(double v) {
    if (!std::isfinite(v)) v = 0;
    return fmt::format("{}k", static_cast<long long>(std::llround(v)));
}

std::string os_text(const Error& e) {
    if (e.os_code() != 0) return Error::os(e.os_code()).innermost();
    return e.innermost();
}

Error os_cause(const Error& e, std::string outer) {
    Error cause = e.os_code() != 0 ? Error::os(e.os_code()) : Error(e.innermost());
    return std::move(cause).context(std::move(outer));
}

}  // namespace brivet::edit
