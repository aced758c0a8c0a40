/*
 * Builds the refusal for an unknown key, listing every declared key in order, each in backticks
 * and separated by ", ".
 */
#include "config/record_keys.hpp"

#include <fmt/format.h>

namespace brivet {

std::string unknown_field_message(std::string_view key, std::span<const std::string_view> keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ", ";
        list += fmt::format("`{}`", keys[i]);
    }
    return fmt::format("unknown field `{}`, expected one of {}", key, list);
}

}  // namespace brivet
