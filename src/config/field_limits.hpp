// Checking a record against the limits its table gives: the first broken
// limit by rank decides the error.
#pragma once

#include <optional>
#include <string>

#include "config/record_table.hpp"

namespace brivet {

Result<void> check_limit(std::uint32_t value, const Limit& limit);
Result<void> check_limit(const std::optional<std::uint32_t>& value, const Limit& limit);
Result<void> check_limit(const std::string& value, const Limit& limit);

template <DescribedRecord R>
Result<void> check_limits(const R& record) {
    std::optional<Error> first;
    unsigned first_rank = 0;
    for_each_field<R>([&](const auto& field) {
        if constexpr (requires { check_limit(record.*field.member, field.limit); }) {
            if (field.limit.rank == 0 || (first && field.limit.rank >= first_rank)) return;
            if (auto checked = check_limit(record.*field.member, field.limit); !checked) {
                first = std::move(checked.error());
                first_rank = field.limit.rank;
            }
        }
    });
    if (first) return fail(std::move(*first));
    return {};
}

}  // namespace brivet
