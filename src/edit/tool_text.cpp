/*
 * Formats values and messages for the external tools. Seconds and bitrates that are not finite
 * become 0, so no "inf" or "nan" reaches ffmpeg.
 */
#include "edit/tool_text.hpp"

#include <cmath>
#include <cstdint>

#include "base/unicode_text.hpp"

namespace brivet::edit {

std::string tool_message(std::string_view bytes) {
    std::string text = utf8_lossy_by_sequence(bytes);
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
    // llround rounds halves away from zero: 6378.67 gives "6379k".
    return fmt::format("{}k", static_cast<long long>(std::llround(v)));
}

std::string os_text(const Error& e) {
    if (e.os_code() != 0) return Error::os(e.os_code()).innermost();
    return e.innermost();
}

Error os_cause(const Error& e, std::string outer) {
    // Only the innermost message, or the OS error, is kept as the cause under the new outer
    // message.
    Error cause = e.os_code() != 0 ? Error::os(e.os_code()) : Error(e.innermost());
    return std::move(cause).context(std::move(outer));
}

}  // namespace brivet::edit
