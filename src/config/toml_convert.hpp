// Conversion of parsed TOML values to settings fields, and the form in which
// the record reader sees the settings file. Internal to the settings reader.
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
#include "config/field_values.hpp"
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

// How the settings file presents values to the record reader
// (record_reader.hpp). A date-time reads as a table with one private key, so
// a record that refuses unknown keys names that key and one that skips them
// reads all empty. Elements past a record's fields are dropped unread.
struct TomlForm {
    using Value = toml::node;
    using Error = SettingsReadError;
    template <class T>
    using Read = toml_read::Read<T>;

    template <class T>
    static Read<T> convert(const toml::node& value) {
        if constexpr (is_optional_v<T>) {
            // TOML has no null: a present key holds the inner value.
            auto inner = convert<typename T::value_type>(value);
            if (!inner) return std::unexpected(std::move(inner.error()));
            return T(std::move(*inner));
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            return to_u32(value);
        } else if constexpr (std::is_same_v<T, double>) {
            return to_f64(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return to_bool(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return to_string(value);
        } else {
            static_assert(std::is_same_v<T, fs::path>, "a settings field of a kind the file cannot hold");
            return to_path(value);
        }
    }

    static bool is_object(const toml::node& value) { return value.is_table() || is_date_time(value); }

    template <class F>
    static void for_each_entry(const toml::node& value, F&& f) {
        if (const auto* table = value.as_table()) {
            for (const auto& [key, element] : *table) {
                if (!f(key.str(), element, key.source())) return;
            }
            return;
        }
        f(std::string_view("$__toml_private_datetime"), value, value.source());
    }

    static const toml::array* elements(const toml::node& value) { return value.as_array(); }
    static std::optional<Error> surplus(std::size_t, std::size_t) { return std::nullopt; }
    static Error error_at(std::string message, const toml::source_region& where) {
        return toml_read::error_at(std::move(message), where);
    }
    static void inside_key(Error& error, std::string_view key) {
        error.key_path.insert(error.key_path.begin(), std::string(key));
    }
    static Error invalid_type(const toml::node& value, std::string_view expected) {
        return toml_read::invalid_type(value, expected);
    }

private:
    static bool is_date_time(const toml::node& value) {
        return value.is_date() || value.is_time() || value.is_date_time();
    }
};

// A parsed document: its root table, the integer literals too large for the
// parser, and the text (with any byte-order mark removed) for error displays.
struct ParsedToml {
    toml::table root;
    BigIntegers big_integers;
    std::string document;
};
std::expected<ParsedToml, SettingsReadError> parse_toml_document(std::string_view text);

}  // namespace brivet::toml_read
