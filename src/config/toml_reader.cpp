// The settings document is parsed with toml++, which keeps every key and
// value with its source region and holds a table's keys in byte order. The
// mapping onto Config, the messages and the located display are ours.
#include "config/toml_reader.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "config/settings_tables.hpp"
#include "config/toml_convert.hpp"
#include "config/toml_parse_failure.hpp"
#include "config/toml_record_reader.hpp"

namespace brivet {
namespace {

// Drops one trailing CR per line, so CRLF reads like LF. A final line feed yields a last empty
// line and empty text yields one empty line, so lines[n - 1] is line n.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

// Counts characters by skipping UTF-8 continuation bytes, so "aé" is three bytes but two
// characters.
std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Byte offset of the character with the given 1-based column, or npos.
std::size_t byte_of_column(std::string_view line, std::uint32_t column) {
    // Continuation bytes don't advance col, so in "é=1" column 2 is byte 2. One past the last
    // character maps to the line's length.
    std::uint32_t col = 1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (col == column) return i;
        ++col;
    }
    return col == column ? line.size() : std::string_view::npos;
}

// An integer literal's value beyond the 64-bit ranges, or nothing when it
// exceeds 128 bits (or is not a plain literal).
std::optional<toml_read::BigInteger> classify_big_integer(std::string_view token) {
    // The sign is taken first, then a 0x, 0o or 0b prefix picks the base; underscores are ignored.
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    unsigned base = 10;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'o' || token[1] == 'b')) {
        base = token[1] == 'x' ? 16 : token[1] == 'o' ? 8 : 2;
        token.remove_prefix(2);
    }
    unsigned __int128 value = 0;
    const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    bool any = false;
    for (char c : token) {
        if (c == '_') continue;
        // Non-digits map to 99, above every base, so they end the parse; a hex letter in a decimal
        // literal does the same.
        unsigned digit = (c >= '0' && c <= '9')   ? unsigned(c - '0')
                         : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
                         : (c >= 'A' && c <= 'F') ? unsigned(c - 'A' + 10)
                                                  : 99;
        if (digit >= base) return std::nullopt;
        // Refuses before value * base + digit would pass 2^128 - 1, which is how literals beyond
        // 128 bits are turned away.
        if (value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
        any = true;
    }
    if (!any) return std::nullopt;
    const unsigned __int128 two_63 = static_cast<unsigned __int128>(1) << 63;
    const unsigned __int128 two_127 = static_cast<unsigned __int128>(1) << 127;
    toml_read::BigInteger big;
    // Negatives down to -2^127 are i128. -9223372036854775808 itself has magnitude 2^63 and
    // returns nothing.
    if (negative) {
        if (value > two_127) return std::nullopt;
        if (value <= two_63) return std::nullopt;  // fits 64 bits: not ours to handle
        big.kind = toml_read::BigInteger::Class::i128;
    } else if (value < two_63) {
        return std::nullopt;
    } else if (value <= static_cast<unsigned __int128>(~0ull)) {
        big.kind = toml_read::BigInteger::Class::u64;
    } else {
        big.kind = value < two_127 ? toml_read::BigInteger::Class::i128 : toml_read::BigInteger::Class::u128;
    }
    std::string digits;
    // value is at least 2^63 here, so digits is never empty.
    for (unsigned __int128 v = value; v > 0; v /= 10) digits.insert(digits.begin(), char('0' + int(v % 10)));
    big.decimal = (negative ? "-" : "") + digits;
    big.approximate = static_cast<double>(value) * (negative ? -1.0 : 1.0);
    return big;
}

// The integer literal that ends just before the given column of a line:
// its first byte and its length.
std::optional<std::pair<std::size_t, std::size_t>> integer_token_before(std::string_view line, std::uint32_t column) {
    std::size_t end = byte_of_column(line, column);
    if (end == std::string_view::npos) return std::nullopt;
    std::size_t begin = end;
    // Letters, underscores and signs are taken too, so prefixed and signed literals come out
    // whole; classify_big_integer then judges the token.
    auto is_token_char = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '+' ||
               c == '-';
    };
    while (begin > 0 && is_token_char(line[begin - 1])) --begin;
    if (begin == end) return std::nullopt;
    return std::pair{begin, end - begin};
}

// When the parser refused an integer literal for its size and the literal
// fits 128 bits, replaces it in `text` by a string of the same length and
// records its value; answers whether it did.
bool set_aside_big_integer(const toml::parse_error& err, const TomlParseFailure& failure, std::string& text,
                           toml_read::BigIntegers& literals) {
    if (failure.kind != TomlParseFailureKind::integer_beyond_64_bits) return false;
    auto lines = split_lines(text);
    std::uint32_t line_number = err.source().begin.line;
    // Without its line the literal cannot be found, so the error is reported instead.
    if (line_number < 1 || line_number > lines.size()) return false;
    std::string_view line = lines[line_number - 1];
    auto token = integer_token_before(line, err.source().begin.column);
    if (!token || token->second < 3) return false;
    auto big = classify_big_integer(line.substr(token->first, token->second));
    if (!big) return false;
    // The character column of the literal, which is where the placeholder string node will begin.
    auto column = static_cast<std::uint32_t>(count_chars(line.substr(0, token->first)) + 1);
    std::size_t offset = static_cast<std::size_t>(line.data() - text.data()) + token->first;
    // The placeholder keeps the token's exact byte length, so every later position stays as in the
    // original text and errors from later parses still point at it. A 20-byte literal becomes a
    // quote, 18 x and a quote.
    text.replace(offset, token->second, "\"" + std::string(token->second - 2, 'x') + "\"");
    literals[{line_number, column}] = std::move(*big);
    return true;
}

// Turns a parse failure of toml++ into a located settings error, with our
// words for a redefined key and for numbers too large for any integer or
// float.
SettingsReadError from_parse_error(const toml::parse_error& err, const TomlParseFailure& failure,
                                   std::string_view text) {
    SettingsReadError e;
    e.message = std::string(err.description());
    TextSpan span = toml_read::span_of(err.source());
    // Narrowed to the parser's first character; the branches below may widen it over a key or a
    // literal.
    span.end_line = span.begin_line;
    span.end_column = span.begin_column + 1;

    auto lines = split_lines(text);
    // An out-of-range line reads as empty, so the searches find nothing and the span stays as it
    // is.
    std::string_view line = span.begin_line >= 1 && span.begin_line <= lines.size() ? lines[span.begin_line - 1] : "";
    const std::optional<std::string>& literal = failure.quoted;
    // Points the error at the quoted text when it stands on the error's line
    // before the parser's position; answers the byte where it starts.
    auto locate = [&](const std::string& needle) -> std::size_t {
        if (needle.empty()) return std::string_view::npos;
        std::size_t limit = byte_of_column(line, span.begin_column);
        if (limit == std::string_view::npos) limit = line.size();
        // Keeps the last occurrence that starts before the parser's position. If there is none it
        // takes the first one anywhere, and if the needle is absent the span is unchanged.
        std::size_t found = std::string_view::npos;
        for (std::size_t at = line.find(needle); at != std::string_view::npos && at < limit;
             at = line.find(needle, at + 1)) {
            found = at;
        }
        if (found == std::string_view::npos) found = line.find(needle);
        if (found != std::string_view::npos) {
            auto col = static_cast<std::uint32_t>(count_chars(line.substr(0, found)) + 1);
            span.begin_column = col;
            span.end_column = col + static_cast<std::uint32_t>(count_chars(needle));
        }
        return found;
    };

    // Reported as a duplicate key, underlined under the quoted name when that name is on the line.
    if (failure.kind == TomlParseFailureKind::redefined_key) {
        e.message = "duplicate key";
        if (literal) locate(*literal);
    } else if (failure.kind == TomlParseFailureKind::integer_beyond_64_bits) {
        // Literals that fit 128 bits were set aside before; this one does not.
        if (auto token = integer_token_before(line, span.begin_column)) {
            // Only literals that set_aside_big_integer declined get here; the span covers the
            // whole literal.
            e.message = "integer number overflowed";
            auto col = static_cast<std::uint32_t>(count_chars(line.substr(0, token->first)) + 1);
            span.begin_column = col;
            span.end_column = col + static_cast<std::uint32_t>(count_chars(line.substr(token->first, token->second)));
        }
    } else if (failure.kind == TomlParseFailureKind::float_literal && literal &&
               literal->find("inf") == std::string::npos) {
        // Underscores are removed so strtod reads the whole numeral, and inf literals are excluded
        // above so an explicit infinity is not taken for overflow. 1e400 reads as infinite, while
        // other failures keep the parser's words.
        std::string digits;
        for (char c : *literal) {
            if (c != '_') digits += c;
        }
        errno = 0;
        double v = std::strtod(digits.c_str(), nullptr);
        if (std::isinf(v)) {
            e.message = "floating-point number overflowed";
            locate(*literal);
        }
    }
    e.span = span;
    return e;
}

}  // namespace

std::string SettingsReadError::display() const {
    // Without a span, the output is the message and, if keys were recorded, a line such as "in
    // `a.b`".
    if (!span) {
        std::string out = message + "\n";
        if (!key_path.empty()) {
            std::string joined;
            for (std::size_t i = 0; i < key_path.size(); ++i) joined += (i ? "." : "") + key_path[i];
            out += fmt::format("in `{}`\n", joined);
        }
        return out;
    }
    auto lines = split_lines(document);
    std::string_view line =
        span->begin_line >= 1 && span->begin_line <= lines.size() ? lines[span->begin_line - 1] : "";
    std::string number = std::to_string(span->begin_line);
    // As wide as the line number plus one, so its bar lines up with the bar in "N | ".
    std::string gutter(number.size() + 1, ' ');
    gutter += "|";
    std::size_t carets = 1;
    // On one line there is one caret per character, at least one; across lines the carets run to
    // the end of the first line. Columns 5 to 8 give three carets.
    if (span->end_line == span->begin_line) {
        if (span->end_column > span->begin_column) carets = span->end_column - span->begin_column;
    } else {
        std::size_t line_chars = count_chars(line);
        if (line_chars + 1 > span->begin_column) carets = line_chars + 1 - span->begin_column;
    }
    std::string out;
    out += fmt::format("TOML parse error at line {}, column {}\n", span->begin_line, span->begin_column);
    out += gutter + "\n";
    out += fmt::format("{} | {}\n", number, line);
    // After the bar, begin_column spaces put the caret under its character: column 1 gets one
    // space, just as the text follows " | ".
    out += gutter + std::string(span->begin_column, ' ') + std::string(carets, '^') + "\n";
    out += message + "\n";
    return out;
}

std::expected<toml_read::ParsedToml, SettingsReadError> toml_read::parse_toml_document(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string document(text);
    // document stays as written for displays, while parsed_text collects the placeholders.
    std::string parsed_text = document;
    toml_read::BigIntegers big_integers;
    toml::table root;
    // Each refusal that set_aside_big_integer handles replaces one literal and parses again from
    // the start. The first failure it cannot handle is reported against the original text.
    for (;;) {
        try {
            root = toml::parse(parsed_text);
            break;
        } catch (const toml::parse_error& err) {
            const TomlParseFailure failure = classify_toml_parse_failure(err.description());
            if (set_aside_big_integer(err, failure, parsed_text, big_integers)) continue;
            auto e = from_parse_error(err, failure, document);
            e.document = std::move(document);
            return std::unexpected(std::move(e));
        }
    }
    return ParsedToml{std::move(root), std::move(big_integers), std::move(document)};
}

std::expected<Config, SettingsReadError> read_config_toml(std::string_view text) {
    return read_toml_document<Config>(text);
}

Result<Config> parse_config_toml(std::string_view text) {
    auto config = read_config_toml(text);
    // The error becomes its located display.
    if (!config) return fail(config.error().display());
    return std::move(*config);
}

}  // namespace brivet
