// Our own writer: the document layout is an external contract (one blank line
// between tables, arrays one value per line, the string form chosen by a
// fixed preference) that no TOML library lays out exactly.
#include "config/toml_writer.hpp"

#include <cmath>
#include <vector>

#include "config/number_text.hpp"
#include "config/settings_tables.hpp"
#include "config/toml_record_writer.hpp"

namespace brivet {
namespace {

bool is_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

struct StringFacts {
    bool double_quote = false;
    bool apostrophe = false;
    bool backslash = false;
    bool control = false;
    bool line_feed = false;
    bool three_double_quotes = false;
    bool three_apostrophes = false;
};

StringFacts facts_of(std::string_view text) {
    StringFacts f;
    int run_dq = 0, run_ap = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        run_dq = c == '"' ? run_dq + 1 : 0;
        run_ap = c == '\'' ? run_ap + 1 : 0;
        if (run_dq >= 3) f.three_double_quotes = true;
        if (run_ap >= 3) f.three_apostrophes = true;
        if (c == '"') f.double_quote = true;
        if (c == '\'') f.apostrophe = true;
        if (c == '\\') f.backslash = true;
        if (c == '\n') f.line_feed = true;
        if (is_control(c)) f.control = true;
    }
    return f;
}

std::string escaped(std::string_view text, bool multi_line) {
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case 0x08:
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += multi_line ? "\n" : "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (is_control(c)) {
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace

std::string toml_string(std::string_view text) {
    StringFacts f = facts_of(text);
    std::string lead = f.line_feed ? "\n" : "";
    if (!f.double_quote && !f.backslash && !f.control && !f.line_feed) return "\"" + std::string(text) + "\"";
    if (!f.apostrophe && !f.control && !f.line_feed) return "'" + std::string(text) + "'";
    if (!f.backslash && !f.control && !f.three_double_quotes) return "\"\"\"" + lead + std::string(text) + "\"\"\"";
    if (!f.control && !f.three_apostrophes) return "'''" + lead + std::string(text) + "'''";
    if (f.line_feed) return "\"\"\"" + lead + escaped(text, true) + "\"\"\"";
    return "\"" + escaped(text, false) + "\"";
}

std::string toml_float(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return float_with_point(value);
}

std::string toml_string_array(const std::vector<std::string>& items) {
    if (items.empty()) return "[]";
    if (items.size() == 1) return "[" + toml_string(items[0]) + "]";
    std::string out = "[\n";
    for (const auto& item : items) out += "    " + toml_string(item) + ",\n";
    out += "]";
    return out;
}

Result<std::string> config_to_toml(const Config& config) { return record_to_toml(config); }

}  // namespace brivet
