// What a parse failure of toml++ was about. The library says it only in the
// words of its description, so those words are read here, once, and the
// settings reader branches on the result. A new wording in another toml++
// release shows up in this file's test, not as a quietly different message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivet {

enum class TomlParseFailureKind {
    redefined_key,           // a key or a table given a second time
    integer_beyond_64_bits,  // an integer literal that no 64-bit integer holds
    float_literal,           // a floating-point literal that did not read
    other,
};

struct TomlParseFailure {
    TomlParseFailureKind kind = TomlParseFailureKind::other;
    // The text the description quotes (a key's name, a literal), if any.
    std::optional<std::string> quoted;
};

TomlParseFailure classify_toml_parse_failure(std::string_view description);

}  // namespace brivet
