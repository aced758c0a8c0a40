// Reading a described record from a parsed value of either form (the settings
// file or the page's JSON). Both forms take a record as an object, its keys
// visited in byte order, or as a positional array in declaration order; they
// differ only in how values look, what an error holds, and a few rules that
// their `Form` states:
//   Value, Error, template Read<T>       the value type, the error type, the result type
//   convert<T>(value) -> Read<T>         one scalar or optional value, by its type
//   is_object(value), for_each_entry(value, f)
//                                        f(key, element, anchor) -> bool (false stops)
//   elements(value) -> array or nullptr  the positional form
//   surplus(size, fields) -> optional<Error>
//                                        an array longer than the record
//   error_at(message, anchor), inside_key(error, key), invalid_type(value, expected)
#pragma once

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/record_keys.hpp"
#include "config/record_table.hpp"

namespace brivet {

template <DescribedRecord R, class Form>
typename Form::template Read<R> read_record(const typename Form::Value& value);
template <class T, class Form>
typename Form::template Read<std::vector<T>> read_list(const typename Form::Value& value);

// One value by its type: records and lists here, the rest by the form.
template <class T, class Form>
typename Form::template Read<T> read_value(const typename Form::Value& value) {
    if constexpr (DescribedRecord<T>) {
        return read_record<T, Form>(value);
    } else if constexpr (is_vector_v<T>) {
        return read_list<typename T::value_type, Form>(value);
    } else {
        return Form::template convert<T>(value);
    }
}

// Converts `value` into the field's member of `record`; answers the error.
template <class Form, class R, class F>
std::optional<typename Form::Error> read_field(R& record, const F& field, const typename Form::Value& value) {
    auto converted = read_value<field_value_t<F>, Form>(value);
    if (!converted) return std::move(converted.error());
    record.*field.member = std::move(*converted);
    return std::nullopt;
}

template <class Form, class R>
std::optional<typename Form::Error> read_field_at(R& record, std::size_t index, const typename Form::Value& value) {
    std::optional<typename Form::Error> problem;
    with_field_at<R>(index, [&](const auto& field) { problem = read_field<Form>(record, field, value); });
    return problem;
}

template <DescribedRecord R, class Form>
typename Form::template Read<R> read_record(const typename Form::Value& value) {
    using Table = RecordTable<R>;
    static constexpr auto keys = record_keys<R>();
    R record = Table::when_missing();
    if (Form::is_object(value)) {
        std::array<bool, keys.size()> seen{};
        std::optional<typename Form::Error> problem;
        Form::for_each_entry(value, [&](std::string_view key, const auto& element, const auto& anchor) {
            const std::size_t index = key_index<R>(key);
            if (index == keys.size()) {
                if (Table::unknown_keys == UnknownKeys::skipped) return true;
                problem = Form::error_at(unknown_field_message(key, keys), anchor);
                return false;
            }
            if (seen[index]) {
                problem = Form::error_at(fmt::format("duplicate field `{}`", key), anchor);
                return false;
            }
            seen[index] = true;
            problem = read_field_at<Form>(record, index, element);
            if (problem) Form::inside_key(*problem, key);
            return !problem;
        });
        if (problem) return std::unexpected(std::move(*problem));
        return record;
    }
    if (const auto* array = Form::elements(value)) {
        const std::size_t n = std::min<std::size_t>(array->size(), keys.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (auto problem = read_field_at<Form>(record, i, (*array)[i])) return std::unexpected(std::move(*problem));
        }
        if (auto problem = Form::surplus(array->size(), keys.size())) return std::unexpected(std::move(*problem));
        return record;
    }
    return std::unexpected(Form::invalid_type(value, Table::name));
}

// A list: each element in order by `T`'s conversion; the first error ends it.
template <class T, class Form>
typename Form::template Read<std::vector<T>> read_list(const typename Form::Value& value) {
    const auto* array = Form::elements(value);
    if (!array) return std::unexpected(Form::invalid_type(value, expected_text<std::vector<T>>()));
    std::vector<T> out;
    out.reserve(array->size());
    for (const auto& element : *array) {
        auto item = read_value<T, Form>(element);
        if (!item) return std::unexpected(std::move(item.error()));
        out.push_back(std::move(*item));
    }
    return out;
}

}  // namespace brivet
