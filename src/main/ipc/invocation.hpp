// One call from a page: the command name, its JSON arguments and the calling
// window. An answer is either the JSON text that resolves the page's promise
// or the text that rejects it.
#pragma once

#include <expected>
#include <string>

#include "base/json.hpp"

namespace brivet::ipc {

struct Invocation {
    std::string name;
    Json args = Json::object();  // the page's argument object
    bool bytes_payload = false;  // the call carried raw bytes instead of JSON
    std::string window;          // label of the calling window ("main", "overlay"), empty when headless
};

// value(): compact JSON text to resolve with; error(): the rejection text.
using Answer = std::expected<std::string, std::string>;

}  // namespace brivet::ipc
