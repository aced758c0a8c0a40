/*
 * Three overloads check one field value against its Limit. They cover plain numbers, optional
 * numbers, and text checked by the limit's own rule.
 */
#include "config/field_limits.hpp"

#include <fmt/format.h>

namespace brivet {

Result<void> check_limit(std::uint32_t value, const Limit& limit) {
    // Example: with min 1 and max 480, a value of 0 fails. With even set, 1081 fails although it
    // is in range.
    if (value < limit.min || value > limit.max || (limit.even && value % 2 != 0)) {
        return fail(std::string(limit.message));
    }
    return {};
}

Result<void> check_limit(const std::optional<std::uint32_t>& value, const Limit& limit) {
    // An absent optional value always passes.
    if (!value) return {};
    return check_limit(*value, limit);
}

Result<void> check_limit(const std::string& value, const Limit& limit) {
    // Text whose limit has no rule passes. The limit's message is a format string that receives
    // the rejected value.
    if (!limit.text_rule) return {};
    if (auto accepted = limit.text_rule(value); !accepted) {
        return fail(std::move(accepted.error()).context(fmt::format(fmt::runtime(limit.message), value)));
    }
    return {};
}

}  // namespace brivet
