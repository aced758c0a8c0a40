/*
 * Shared error wording and strict text checks for the readers of side files such as
 * parse_clip_meta, with messages in the form "invalid type: …, expected …".
 */
#include "library/json_read.hpp"

#include "base/files.hpp"
#include "base/unicode_text.hpp"

namespace brivet {

Error json_invalid_type(const Json& found, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected));
}

Error json_invalid_length(std::size_t n, std::string_view expected) {
    return Error(fmt::format("invalid length {}, expected {}", n, expected));
}

Result<Json> parse_side_file(std::string_view text) {
    // Checked before parsing, so text that is not UTF-8 gets this message rather than the
    // parser's.
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    // The JSON parser would skip a byte-order mark; the files must not hold one.
    if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value at line 1 column 1");
    return parse_json_strict(text);
}

Result<std::string> json_string(const Json& v) {
    if (!v.is_string()) return fail(json_invalid_type(v, "a string"));
    return v.get<std::string>();
}

Result<std::vector<std::string>> json_string_list(const Json& v) {
    if (!v.is_array()) return fail(json_invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    // The first non-string element fails the whole list; an empty array gives an empty list.
    for (const auto& e : v) {
        auto s = json_string(e);
        if (!s) return fail(std::move(s.error()));
        out.push_back(std::move(*s));
    }
    return out;
}

}  // namespace brivet
