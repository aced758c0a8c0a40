// The declared keys of a described record, in declaration order: the order
// of the positional forms, and the list a refused unknown key is told.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "config/record_table.hpp"

namespace brivet {

template <DescribedRecord R>
constexpr std::array<std::string_view, field_count<R>> record_keys() {
    std::array<std::string_view, field_count<R>> keys{};
    std::size_t i = 0;
    for_each_field<R>([&](const auto& field) { keys[i++] = field.key; });
    return keys;
}

// The position of `key` among R's keys, or field_count<R> when R has none.
template <DescribedRecord R>
constexpr std::size_t key_index(std::string_view key) {
    constexpr auto keys = record_keys<R>();
    std::size_t index = 0;
    while (index < keys.size() && keys[index] != key) ++index;
    return index;
}

// "unknown field `{key}`, expected one of `a`, `b`, ..."
std::string unknown_field_message(std::string_view key, std::span<const std::string_view> keys);

}  // namespace brivet
