#include "config/number_text.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace brivet {

std::string shortest_plain_decimal(double value) {
    // fmt gives the shortest round-tripping digits, possibly with an exponent.
    std::string s = fmt::format("{}", value);
    std::string sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    long exponent = 0;
    if (auto e = s.find_first_of("eE"); e != std::string::npos) {
        exponent = std::strtol(s.c_str() + e + 1, nullptr, 10);
        s.erase(e);
    }
    std::string digits;
    long point = 0;  // digits before the decimal point
    if (auto dot = s.find('.'); dot != std::string::npos) {
        digits = s.substr(0, dot) + s.substr(dot + 1);
        point = static_cast<long>(dot);
    } else {
        digits = s;
        point = static_cast<long>(s.size());
    }
    point += exponent;
    std::string out;
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<long>(digits.size())) {
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    // Drop leading zeros of the integer part ("00.5" cannot arise from fmt,
    // but "0" followed by digits can after shifting).
    while (out.size() > 1 && out[0] == '0' && out[1] != '.') out.erase(0, 1);
    return sign + out;
}

std::string float_with_point(double value) {
    std::string s = shortest_plain_decimal(value);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

}  // namespace brivet
