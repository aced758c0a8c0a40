// Writing command results as the compact JSON that resolves a page's promise,
// and turning errors into rejection texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "main/ipc/invocation.hpp"

namespace brivet::ipc {

inline Answer answer_null() { return std::string("null"); }
inline Answer answer_bool(bool b) { return std::string(b ? "true" : "false"); }
inline Answer answer_count(std::int64_t n) { return fmt::format("{}", n); }
inline Answer answer_json(const OrderedJson& v) { return to_json_text(v); }

// Text results: one JSON string.
inline Answer ipc_json_string(std::string_view s) { return to_json_text(OrderedJson(std::string(s))); }
inline Answer ipc_json_optional_string(const std::optional<std::string>& s) {
    return s ? ipc_json_string(*s) : answer_null();
}
// Numbers, with non-finite values written as null.
Answer ipc_json_keyframes(const std::vector<double>& secs);

// An array of records, each written by the record's own writer.
template <class T, class Writer>
Answer answer_array(const std::vector<T>& items, Writer&& write_one) {
    OrderedJson arr = OrderedJson::array();
    for (const auto& item : items) arr.push_back(write_one(item));
    return to_json_text(arr);
}

// A body error: its messages, outermost first, joined by ": ".
inline Answer reject(const Error& e) { return std::unexpected(e.chained()); }
inline Answer reject_text(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace brivet::ipc
