// JSON helpers. Reading: objects come back with their keys in ascending byte
// order (nlohmann::json keeps a sorted map) and a repeated key in one object
// is refused. Writing: ordered_json keeps the declared key order; output is
// compact, UTF-8 unescaped, invalid UTF-8 replaced.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brivet {

using Json = nlohmann::json;                 // parsed values, keys sorted
using OrderedJson = nlohmann::ordered_json;  // written values, declared key order

// How deeply objects and arrays may nest in text read by parse_json_strict:
// far beyond anything the program writes or reads, far below what the
// recursive writer and readers of a value can take on a thread's stack.
inline constexpr std::size_t kJsonMaxDepth = 64;

// Parses text as one JSON value; a key repeated within one object fails with
// "duplicate key `{}`", objects and arrays nested more than `max_depth` levels
// fail with "nested deeper than {} levels" (checked as the text is read,
// without recursion); malformed text fails with the parser's message.
Result<Json> parse_json_strict(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// Compact text with non-ASCII characters kept as UTF-8.
std::string to_json_text(const OrderedJson& value);
std::string to_json_text(const Json& value);
// Two-space indented text.
std::string to_json_pretty(const OrderedJson& value);

// Describes a value's JSON kind the way the readers' messages name it:
// `string "x"`, `boolean true`, `integer 5`, `floating point 1.5`, `null`,
// `sequence`, `map`.
std::string describe_json_value(const Json& value);

}  // namespace brivet
