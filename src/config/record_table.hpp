// A settings record described once, as a table of its fields. Every form of
// the record walks the table: the settings file both ways, the page's JSON
// both ways, the key list of messages, the restart check of a save and the
// value limits of a load. A field is added, renamed or moved in its table and
// nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/error.hpp"
#include "config/field_values.hpp"

namespace brivet {

// The running recorder copies some settings when it starts; a change to one
// of them shows only after a restart, and a save says which.
enum class RestartNeed : std::uint8_t {
    none,
    buffer_length,
    frame_rate,
    quality,
    resolution,
    keyframe_interval,
    audio_sources,
};

// A rule on a field's value, checked when the settings are loaded or saved.
// A number (an optional one only when present) must lie within [min, max]
// and be even when asked, else the error is `message`. A text must be
// accepted by `text_rule`, whose error becomes the cause under `message`, a
// format of the text.
struct Limit {
    // 0 for no rule. Of several broken rules the lowest rank names the error.
    unsigned rank = 0;
    std::uint32_t min = 0;
    std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    bool even = false;
    std::string_view message;
    Result<void> (*text_rule)(std::string_view text) = nullptr;
};

// Whether a record refuses a key it does not have or skips its value.
enum class UnknownKeys : std::uint8_t { refused, skipped };

template <class R, class T>
struct Field {
    using Value = T;
    std::string_view key;
    T R::*member;
    RestartNeed restart = RestartNeed::none;
    Limit limit = {};
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member, RestartNeed restart = RestartNeed::none) {
    return {key, member, restart, {}};
}

// Limits apply to numbers and texts.
template <class R, class T>
requires std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::optional<std::uint32_t>> ||
    std::is_same_v<T, std::string>
constexpr Field<R, T> field(std::string_view key, T R::*member, RestartNeed restart, Limit limit) {
    return {key, member, restart, limit};
}

// Specialised once per record, with:
//   name          the record's name in type errors ("struct Config");
//   unknown_keys  what its readers do with a key it does not have;
//   fields        a tuple of Field in declaration order: the key order of
//                 both forms and the order of the positional form;
//   when_missing  the record whose values fields without a key keep.
template <class R>
struct RecordTable;

template <class R>
concept DescribedRecord = requires {
    RecordTable<R>::fields;
    { RecordTable<R>::name } -> std::convertible_to<std::string_view>;
    { RecordTable<R>::unknown_keys } -> std::convertible_to<UnknownKeys>;
    { RecordTable<R>::when_missing() } -> std::same_as<R>;
};

template <class R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(RecordTable<R>::fields)>>;

// Calls `f` with each field of R, in declaration order.
template <class R, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... fields) { (f(fields), ...); }, RecordTable<R>::fields);
}

// Calls `f` with the field at `index` in declaration order, if there is one.
template <class R, class F>
constexpr void with_field_at(std::size_t index, F&& f) {
    std::size_t i = 0;
    for_each_field<R>([&](const auto& field) {
        if (i++ == index) f(field);
    });
}

// The value type a field holds.
template <class F>
using field_value_t = typename std::remove_cvref_t<F>::Value;

// Lists of records and records become tables of their own in the settings
// file; every other value is written on its key's line.
template <class T>
constexpr bool is_record_list() {
    if constexpr (is_vector_v<T>) {
        return DescribedRecord<typename T::value_type>;
    } else {
        return false;
    }
}

}  // namespace brivet
