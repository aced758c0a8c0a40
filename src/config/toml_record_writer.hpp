// Writing a described record as a settings document. The root's plain values
// come first, in declaration order (an empty list of records as "key = []"
// in its place); then one [[key]] table per entry of each list of records and
// one [key] table per nested record, in the order the writer meets them, one
// empty line between tables.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "config/record_table.hpp"
#include "config/toml_writer.hpp"

namespace brivet {

// The text of a value written on its key's line.
template <class T>
Result<std::string> toml_value_text(const T& value) {
    if constexpr (std::is_same_v<T, std::uint32_t>) {
        return std::to_string(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return std::string(value ? "true" : "false");
    } else if constexpr (std::is_same_v<T, double>) {
        return toml_float(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return toml_string(value);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return toml_string_array(value);
    } else {
        static_assert(std::is_same_v<T, std::filesystem::path>, "a settings field of a kind the file cannot hold");
        auto text = path_as_text(value);
        if (!text) return fail(std::move(text.error()));
        return toml_string(*text);
    }
}

// Appends "key = value" for a plain value; an absent optional writes nothing.
template <class T>
Result<void> append_key_line(std::string& out, std::string_view key, const T& value) {
    if constexpr (is_optional_v<T>) {
        if (!value) return {};
        return append_key_line(out, key, *value);
    } else {
        auto text = toml_value_text(value);
        if (!text) return fail(std::move(text.error()));
        out += fmt::format("{} = {}\n", key, *text);
        return {};
    }
}

// The key lines of a nested table: every field in declaration order.
template <DescribedRecord R>
Result<std::string> toml_table_body(const R& record) {
    std::string out;
    Result<void> written;
    for_each_field<R>([&](const auto& field) {
        using T = field_value_t<decltype(field)>;
        static_assert(!DescribedRecord<T> && !is_record_list<T>(), "tables nest only at the document's root");
        if (written) written = append_key_line(out, field.key, record.*field.member);
    });
    if (!written) return fail(std::move(written.error()));
    return out;
}

template <DescribedRecord R>
Result<std::string> record_to_toml(const R& record) {
    std::string root;
    std::vector<std::string> tables;
    Result<void> written;
    auto add_table = [&](std::string header, const auto& value) {
        if (!written) return;
        auto body = toml_table_body(value);
        if (!body) {
            written = fail(std::move(body.error()));
            return;
        }
        tables.push_back(std::move(header) + *body);
    };
    for_each_field<R>([&](const auto& field) {
        using T = field_value_t<decltype(field)>;
        const T& value = record.*field.member;
        if (!written) return;
        if constexpr (DescribedRecord<T>) {
            add_table(fmt::format("[{}]\n", field.key), value);
        } else if constexpr (is_record_list<T>()) {
            if (value.empty()) root += fmt::format("{} = []\n", field.key);
            for (const auto& entry : value) add_table(fmt::format("[[{}]]\n", field.key), entry);
        } else {
            written = append_key_line(root, field.key, value);
        }
    });
    if (!written) return fail(std::move(written.error()));
    std::string out = root;
    for (const auto& table : tables) out += "\n" + table;
    return out;
}

}  // namespace brivet
