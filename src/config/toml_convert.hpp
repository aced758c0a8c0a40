// Conversion of parsed TOML values to settings fields and records. Internal
// to the settings reader.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "config/record_keys.hpp"
#include "config/toml_reader.hpp"

namespace brivet::toml_read {

template <class T>
using Read = std::expected<T, SettingsReadError>;

// An integer literal beyond the signed 64-bit range. The parser refuses
// those, so the reader hands it a same-length string in its place and keeps
// the literal's value here, keyed by where it stands, so that every
// conversion still sees the integer.
struct BigInteger {
    enum class Class { u64, i128, u128 };
    Class kind = Class::u64;
    std::string decimal;  // the value in decimal, with its sign
    double approximate = 0;
};
using BigIntegers = std::map<std::pair<std::uint32_t, std::uint32_t>, BigInteger>;  // (line, column) -> value

// Makes the literals known to the conversions of this thread while it lives.
class BigIntegerScope {
public:
    explicit BigIntegerScope(const BigIntegers& literals);
    ~BigIntegerScope();
    BigIntegerScope(const BigIntegerScope&) = delete;
    BigIntegerScope& operator=(const BigIntegerScope&) = delete;

private:
    const BigIntegers* previous_;
};

// The big integer a value stands for, or null.
const BigInteger* big_integer_at(const toml::node& value);

TextSpan span_of(const toml::source_region& region);
SettingsReadError error_at(std::string message, const toml::source_region& region);

// The found-text of a value in type errors: "integer `5`", "string \"x\"",
// "floating point `60.0`", "boolean `true`", "sequence", "map".
std::string describe(const toml::node& value);
// "invalid type: {found}, expected {what}", pointing at the value.
SettingsReadError invalid_type(const toml::node& value, std::string_view expected);

Read<std::uint32_t> to_u32(const toml::node& value);
Read<double> to_f64(const toml::node& value);
Read<bool> to_bool(const toml::node& value);
Read<std::string> to_string(const toml::node& value);
Read<fs::path> to_path(const toml::node& value);
Read<std::vector<std::string>> to_string_list(const toml::node& value);

Read<CloudConfig> cloud_config_from_toml(const toml::node& value);
Read<TranscriptionConfig> transcription_config_from_toml(const toml::node& value);
Read<AudioApp> audio_app_from_toml(const toml::node& value);
Read<GameApp> game_app_from_toml(const toml::node& value);
Read<ShareTarget> share_target_from_toml(const toml::node& value);

// Each element of an array by the element reader, in file order.
template <class T, class ElementReader>
Read<std::vector<T>> to_list(const toml::node& value, ElementReader&& read_element) {
    const auto* array = value.as_array();
    if (!array) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(array->size());
    for (const auto& element : *array) {
        auto item = read_element(element);
        if (!item) return std::unexpected(std::move(item.error()));
        out.push_back(std::move(*item));
    }
    return out;
}

// Reads a record from a table, a positional array or a date-time. `set`
// converts the value of the i-th declared key into the record.
template <class R, class Setter>
Read<R> read_record(const toml::node& value, std::string_view record_name, const std::vector<std::string_view>& keys,
                    bool rejects_unknown, R record, Setter&& set) {
    if (const auto* table = value.as_table()) {
        std::vector<bool> seen(keys.size(), false);
        for (const auto& [key, element] : *table) {
            std::size_t index = 0;
            while (index < keys.size() && keys[index] != key.str()) ++index;
            if (index == keys.size()) {
                if (rejects_unknown) {
                    return std::unexpected(error_at(unknown_field_message(key.str(), keys), key.source()));
                }
                continue;  // ignored keys; their numbers were checked by the parser
            }
            if (seen[index]) {
                return std::unexpected(error_at(fmt::format("duplicate field `{}`", key.str()), key.source()));
            }
            seen[index] = true;
            if (auto e = set(record, index, element)) {
                e->key_path.insert(e->key_path.begin(), std::string(key.str()));
                return std::unexpected(std::move(*e));
            }
        }
        return record;
    }
    if (const auto* array = value.as_array()) {
        // Elements past the record's fields are dropped unread.
        std::size_t n = std::min(array->size(), keys.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (auto e = set(record, i, (*array)[i])) return std::unexpected(std::move(*e));
        }
        return record;
    }
    if (value.is_date() || value.is_time() || value.is_date_time()) {
        // A date-time reads as a table with this one private key.
        if (rejects_unknown) {
            return std::unexpected(error_at(unknown_field_message("$__toml_private_datetime", keys), value.source()));
        }
        return record;
    }
    return std::unexpected(invalid_type(value, record_name));
}

// Stores a conversion's value into a field, or hands back its error.
template <class T, class U>
std::optional<SettingsReadError> assign(T& field, Read<U> converted) {
    if (!converted) return std::move(converted.error());
    field = std::move(*converted);
    return std::nullopt;
}

}  // namespace brivet::toml_read
