// The kinds of value a settings field can hold, and what every form of the
// settings says about them alike: the expected-text of type errors and the
// text of a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.hpp"

namespace brivet {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

// The wanted kind as type errors name it ("invalid type: ..., expected u32").
// An optional value is named by its inner kind; records name themselves.
template <class T>
constexpr std::string_view expected_text() {
    if constexpr (is_optional_v<T>) {
        return expected_text<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "u32";
    } else if constexpr (std::is_same_v<T, double>) {
        return "f64";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return "path string";
    } else {
        static_assert(is_vector_v<T>, "a record names itself in its table");
        return "a sequence";
    }
}

// A path as the text both forms write; fails for a path that is not valid
// UTF-8 ("path contains invalid UTF-8 characters").
Result<std::string> path_as_text(const std::filesystem::path& path);

}  // namespace brivet
