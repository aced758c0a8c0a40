/*
 * Turns parsed TOML nodes into settings field values and builds the located errors for values of
 * the wrong kind or range. Every to_* conversion first asks big_integer_at whether a node is a
 * string standing in for an oversized integer literal, so such literals are reported as integers
 * and never read as text. That lookup reads a thread-local table that a BigIntegerScope installs
 * for as long as it lives. describe supplies the found-text that both error wordings quote.
 */
#include "config/toml_convert.hpp"

#include <cmath>

#include "base/unicode_text.hpp"
#include "config/number_text.hpp"

namespace brivet::toml_read {
namespace {

// Rust-style debug escaping of a string value in messages.
std::string quote_for_message(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, len] = decode_utf8_char_or_byte(text.substr(i));
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    // Copies the input bytes the decoder consumed rather than re-encoding c.
                    out.append(text.substr(i, len));
                }
        }
        i += len;
    }
    out += "\"";
    return out;
}

// A u32 range failure says "invalid value" rather than "invalid type", as in "invalid value:
// integer `-1`, expected ...".
SettingsReadError invalid_u32_value(const toml::node& v) {
    return error_at(fmt::format("invalid value: {}, expected {}", describe(v), expected_text<std::uint32_t>()),
                    v.source());
}

std::string describe_float(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return float_with_point(v);
}

// Null when no BigIntegerScope is alive on this thread; then every string is read as a plain
// string.
thread_local const BigIntegers* known_big_integers = nullptr;

}  // namespace

// Saving the previous table lets nested scopes restore it in reverse order of construction.
BigIntegerScope::BigIntegerScope(const BigIntegers& literals) : previous_(known_big_integers) {
    known_big_integers = &literals;
}

BigIntegerScope::~BigIntegerScope() { known_big_integers = previous_; }

const BigInteger* big_integer_at(const toml::node& value) {
    if (!known_big_integers || !value.is_string()) return nullptr;
    const auto& begin = value.source().begin;
    auto it = known_big_integers->find({begin.line, begin.column});
    return it == known_big_integers->end() ? nullptr : &it->second;
}

TextSpan span_of(const toml::source_region& r) {
    return TextSpan{r.begin.line, r.begin.column, r.end.line, r.end.column};
}

SettingsReadError error_at(std::string message, const toml::source_region& region) {
    SettingsReadError e;
    e.message = std::move(message);
    e.span = span_of(region);
    return e;
}

std::string describe(const toml::node& v) {
    if (const BigInteger* big = big_integer_at(v)) {
        switch (big->kind) {
            case BigInteger::Class::u64:
                return fmt::format("integer `{}`", big->decimal);
            case BigInteger::Class::i128:
                return fmt::format("integer `{}` as i128", big->decimal);
            case BigInteger::Class::u128:
                return fmt::format("integer `{}` as u128", big->decimal);
        }
    }
    switch (v.type()) {
        case toml::node_type::boolean:
            return fmt::format("boolean `{}`", v.as_boolean()->get());
        case toml::node_type::integer:
            return fmt::format("integer `{}`", v.as_integer()->get());
        case toml::node_type::floating_point:
            return fmt::format("floating point `{}`", describe_float(v.as_floating_point()->get()));
        case toml::node_type::string:
            return "string " + quote_for_message(v.as_string()->get());
        case toml::node_type::array:
            return "sequence";
        default:
            return "map";  // tables and date-times
    }
}

SettingsReadError invalid_type(const toml::node& value, std::string_view expected) {
    return error_at(fmt::format("invalid type: {}, expected {}", describe(value), expected), value.source());
}

Read<std::uint32_t> to_u32(const toml::node& v) {
    // A u64-class literal (2^63 to 2^64 - 1) is only out of range, while the 128-bit classes are
    // refused as the wrong type.
    if (const BigInteger* big = big_integer_at(v)) {
        if (big->kind == BigInteger::Class::u64) {
            return std::unexpected(invalid_u32_value(v));
        }
        return std::unexpected(invalid_type(v, expected_text<std::uint32_t>()));
    }
    if (const auto* i = v.as_integer()) {
        std::int64_t n = i->get();
        // Both ends are checked on the signed value: -1 and 4294967296 fail, while 0 and
        // 4294967295 pass.
        if (n < 0 || n > 0xFFFFFFFFll) {
            return std::unexpected(invalid_u32_value(v));
        }
        return static_cast<std::uint32_t>(n);
    }
    return std::unexpected(invalid_type(v, expected_text<std::uint32_t>()));
}

Read<double> to_f64(const toml::node& v) {
    if (const BigInteger* big = big_integer_at(v)) {
        // A u64-class literal reads as the nearest double, computed when it was set aside.
        if (big->kind == BigInteger::Class::u64) return big->approximate;
        return std::unexpected(invalid_type(v, expected_text<double>()));
    }
    if (const auto* f = v.as_floating_point()) return f->get();
    // Integers widen, so 5 reads as 5.0.
    if (const auto* i = v.as_integer()) return static_cast<double>(i->get());
    return std::unexpected(invalid_type(v, expected_text<double>()));
}

Read<bool> to_bool(const toml::node& v) {
    if (const auto* b = v.as_boolean()) return b->get();
    return std::unexpected(invalid_type(v, expected_text<bool>()));
}

Read<std::string> to_string(const toml::node& v) {
    // Checked first because as_string would accept the placeholder.
    if (big_integer_at(v)) return std::unexpected(invalid_type(v, expected_text<std::string>()));
    if (const auto* s = v.as_string()) return s->get();
    return std::unexpected(invalid_type(v, expected_text<std::string>()));
}

Read<fs::path> to_path(const toml::node& v) {
    if (big_integer_at(v)) return std::unexpected(invalid_type(v, expected_text<fs::path>()));
    if (const auto* s = v.as_string()) return fs::path(s->get());
    return std::unexpected(invalid_type(v, expected_text<fs::path>()));
}

}  // namespace brivet::toml_read
