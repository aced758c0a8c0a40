// Reading the settings document: TOML text to a Config, with errors that
// point at the offending text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"

namespace brivet {

// A stretch of the document, by 1-based line and character column; the end
// is just past the last character.
struct TextSpan {
    std::uint32_t begin_line = 1;
    std::uint32_t begin_column = 1;
    std::uint32_t end_line = 1;
    std::uint32_t end_column = 2;
};

struct SettingsReadError {
    std::string message;
    std::optional<TextSpan> span;       // present for every error a document raises
    std::vector<std::string> key_path;  // keys from the root down to the failing value
    std::string document;

    // The located display: "TOML parse error at line L, column C", the gutter,
    // the line, the carets and the message, each line ended by a line feed.
    std::string display() const;
};

// Parses a whole document (a leading byte-order mark is skipped). Absent root
// keys take their defaults; the values are not validated and the secret is
// taken as written.
std::expected<Config, SettingsReadError> read_config_toml(std::string_view text);

// The same with the error as its display text.
Result<Config> parse_config_toml(std::string_view text);

}  // namespace brivet
