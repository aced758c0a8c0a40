// Reading a whole settings document into a described record: the root table
// is the record, read by its table like every nested one.
#pragma once

#include <expected>
#include <string_view>

#include "config/record_reader.hpp"
#include "config/toml_convert.hpp"
#include "config/toml_reader.hpp"

namespace brivet {

template <DescribedRecord R>
std::expected<R, SettingsReadError> read_toml_document(std::string_view text) {
    auto parsed = toml_read::parse_toml_document(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    toml_read::BigIntegerScope scope(parsed->big_integers);
    auto record = read_record<R, toml_read::TomlForm>(parsed->root);
    if (!record) {
        record.error().document = std::move(parsed->document);
        return std::unexpected(std::move(record.error()));
    }
    return std::move(*record);
}

}  // namespace brivet
