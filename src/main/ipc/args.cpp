/*
 * Reads typed command arguments out of an invocation's JSON object. Each reader returns either the
 * value or a rejection text naming the key and the command. lookup finds the raw value, and
 * required adds the missing-key check on top of it. text, boolean, u32 and text_array build on
 * required. optional_text and optional_number build on lookup and treat an absent key and a JSON
 * null the same way.
 */
#include "main/ipc/args.hpp"

#include <cmath>

namespace brivet::ipc {

std::string invalid_type(const Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_json_value(found), expected);
}

std::string Args::reject(std::string_view key, std::string_view reason) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, inv_.name, reason);
}

Arg<const Json*> Args::lookup(std::string_view key) const {
    // A bytes-payload call has no keyed arguments, so every lookup fails.
    if (inv_.bytes_payload) {
        return std::unexpected(
            reject(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    inv_.name, key)));
    }
    // Args that are not a JSON object, such as an array, read as if every key were absent, so the
    // result is null.
    if (!inv_.args.is_object()) return static_cast<const Json*>(nullptr);
    auto it = inv_.args.find(std::string(key));
    if (it == inv_.args.end()) return static_cast<const Json*>(nullptr);
    return &*it;
}

Arg<const Json*> Args::required(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return v;
    // Only an absent key is rejected here. A key present with a JSON null passes, and the typed
    // reader then rejects it as an invalid type.
    if (*v == nullptr)
        return std::unexpected(reject(key, fmt::format("command {} missing required key {}", inv_.name, key)));
    return v;
}

Arg<std::string> Args::text(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(reject(key, invalid_type(**v, "a string")));
    return (*v)->get<std::string>();
}

Arg<std::optional<std::string>> Args::optional_text(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(v.error());
    if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
    if (!(*v)->is_string()) return std::unexpected(reject(key, invalid_type(**v, "a string")));
    return std::optional<std::string>((*v)->get<std::string>());
}

Arg<bool> Args::boolean(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_boolean()) return std::unexpected(reject(key, invalid_type(**v, "a boolean")));
    return (*v)->get<bool>();
}

Arg<std::uint32_t> Args::u32(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    const Json& j = **v;
    // A non-negative integer up to 4294967295 is accepted, and 4294967296 is rejected as an
    // invalid value. An integer that is not unsigned, such as -1, is an invalid value too. A
    // non-integer like 1.5 or "3" is an invalid type.
    if (j.is_number_unsigned()) {
        auto n = j.get<std::uint64_t>();
        if (n > 0xFFFFFFFFull) return std::unexpected(reject(key, invalid_value(j, "u32")));
        return static_cast<std::uint32_t>(n);
    }
    if (j.is_number_integer()) return std::unexpected(reject(key, invalid_value(j, "u32")));
    return std::unexpected(reject(key, invalid_type(j, "u32")));
}

Arg<std::optional<double>> Args::optional_number(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(v.error());
    if (*v == nullptr || (*v)->is_null()) return std::optional<double>{};
    // Any JSON number, integers included, is returned as a double.
    if (!(*v)->is_number()) return std::unexpected(reject(key, invalid_type(**v, "f64")));
    return std::optional<double>((*v)->get<double>());
}

Arg<std::vector<std::string>> Args::text_array(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_array()) return std::unexpected(reject(key, invalid_type(**v, "a sequence")));
    std::vector<std::string> out;
    // An empty array gives an empty list. The first element that is not a string rejects the whole
    // argument, and no partial list is returned.
    for (const auto& e : **v) {
        if (!e.is_string()) return std::unexpected(reject(key, invalid_type(e, "a string")));
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace brivet::ipc
