// Small helpers shared by the readers of the library's JSON records.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet {

// "invalid type: {found}, expected {what}" in the JSON reader's words.
Error json_invalid_type(const Json& found, std::string_view expected);
// "invalid length {n}, expected {what}".
Error json_invalid_length(std::size_t n, std::string_view expected);

// Parses a side file's text: valid UTF-8, no byte-order mark, one value,
// only white space around it, no key repeated within an object.
Result<Json> parse_side_file(std::string_view text);

// A JSON string value or an "expected a string" error.
Result<std::string> json_string(const Json& v);
// A JSON array of strings.
Result<std::vector<std::string>> json_string_list(const Json& v);

}  // namespace brivet
