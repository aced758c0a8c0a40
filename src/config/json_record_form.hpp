// A described record as the JSON the pages exchange, both ways. Written: an
// object with every key in declaration order, an absent optional as null.
// Read: an object (keys in byte order) or a positional array, with the exact
// messages of the JSON reader.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "config/record_reader.hpp"
#include "config/record_table.hpp"

namespace brivet {

namespace json_read {

Result<std::uint32_t> to_u32(const Json& value);
Result<double> to_f64(const Json& value);
Result<bool> to_bool(const Json& value);
Result<std::string> to_string(const Json& value);
Result<std::filesystem::path> to_path(const Json& value);
Error invalid_type(const Json& value, std::string_view expected);

}  // namespace json_read

// How the page's JSON presents values to the record reader. Null stands for
// an absent optional; an array longer than its record is refused once its
// first elements have been read. Errors carry their message only.
struct JsonForm {
    using Value = Json;
    using Error = brivet::Error;
    template <class T>
    using Read = Result<T>;

    template <class T>
    static Result<T> convert(const Json& value) {
        if constexpr (is_optional_v<T>) {
            if (value.is_null()) return T{};
            auto inner = convert<typename T::value_type>(value);
            if (!inner) return fail(std::move(inner.error()));
            return T(std::move(*inner));
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            return json_read::to_u32(value);
        } else if constexpr (std::is_same_v<T, double>) {
            return json_read::to_f64(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return json_read::to_bool(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return json_read::to_string(value);
        } else {
            static_assert(std::is_same_v<T, std::filesystem::path>, "a settings field of a kind JSON cannot hold");
            return json_read::to_path(value);
        }
    }

    static bool is_object(const Json& value) { return value.is_object(); }

    template <class F>
    static void for_each_entry(const Json& value, F&& f) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!f(std::string_view(it.key()), it.value(), nullptr)) return;
        }
    }

    static const Json* elements(const Json& value) { return value.is_array() ? &value : nullptr; }
    static std::optional<Error> surplus(std::size_t size, std::size_t fields) {
        if (size <= fields) return std::nullopt;
        return Error(fmt::format("invalid length {}, expected fewer elements in array", size));
    }
    static Error error_at(std::string message, std::nullptr_t) { return Error(std::move(message)); }
    static void inside_key(Error&, std::string_view) {}
    static Error invalid_type(const Json& value, std::string_view expected) {
        return json_read::invalid_type(value, expected);
    }
};

// One field value as JSON. Fails only for a path that is not valid UTF-8.
template <class T>
Result<OrderedJson> to_json_value(const T& value);

template <DescribedRecord R>
Result<OrderedJson> record_to_json(const R& record) {
    OrderedJson out = OrderedJson::object();
    Result<void> written;
    for_each_field<R>([&](const auto& field) {
        if (!written) return;
        auto value = to_json_value(record.*field.member);
        if (!value) {
            written = fail(std::move(value.error()));
            return;
        }
        out[std::string(field.key)] = std::move(*value);
    });
    if (!written) return fail(std::move(written.error()));
    return out;
}

template <class T>
Result<OrderedJson> to_json_value(const T& value) {
    if constexpr (DescribedRecord<T>) {
        return record_to_json(value);
    } else if constexpr (is_optional_v<T>) {
        if (!value) return OrderedJson(nullptr);
        return to_json_value(*value);
    } else if constexpr (is_vector_v<T>) {
        OrderedJson out = OrderedJson::array();
        for (const auto& element : value) {
            auto item = to_json_value(element);
            if (!item) return fail(std::move(item.error()));
            out.push_back(std::move(*item));
        }
        return out;
    } else if constexpr (std::is_same_v<T, double>) {
        // JSON has no infinities and no NaN.
        return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        auto text = path_as_text(value);
        if (!text) return fail(std::move(text.error()));
        return OrderedJson(std::move(*text));
    } else {
        return OrderedJson(value);
    }
}

}  // namespace brivet
