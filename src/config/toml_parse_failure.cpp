/*
 * Sorts a toml++ parse-error description into a failure kind by searching it for fixed phrases,
 * and pulls out the first apostrophe-quoted text for the caller to locate.
 */
#include "config/toml_parse_failure.hpp"

namespace brivet {
namespace {

// The text between the first pair of apostrophes of a description.
std::optional<std::string> quoted_in(std::string_view description) {
    auto open = description.find('\'');
    if (open == std::string_view::npos) return std::nullopt;
    // Adjacent apostrophes give an empty string, not nothing.
    auto close = description.find('\'', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(description.substr(open + 1, close - open - 1));
}

bool says(std::string_view description, std::string_view words) {
    return description.find(words) != std::string_view::npos;
}

}  // namespace

TomlParseFailure classify_toml_parse_failure(std::string_view description) {
    TomlParseFailure failure;
    failure.quoted = quoted_in(description);
    // Phrases are tested in this order and the first match wins. A description matching none stays
    // other, and quoted is filled in whatever the kind.
    if (says(description, "cannot redefine existing")) {
        failure.kind = TomlParseFailureKind::redefined_key;
    } else if (says(description, "is not representable in 64 bits")) {
        failure.kind = TomlParseFailureKind::integer_beyond_64_bits;
    } else if (says(description, "floating-point")) {
        failure.kind = TomlParseFailureKind::float_literal;
    }
    return failure;
}

}  // namespace brivet
