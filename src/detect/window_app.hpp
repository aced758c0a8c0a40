// A program seen through one of its windows, and how the pages receive it.
#pragma once

#include <string>

#include "base/json.hpp"

namespace brivet::detect {

struct WindowApp {
    std::string title;
    std::string exe;
    std::string path;
    bool operator==(const WindowApp&) const = default;
};

// {"title", "exe", "path"} in this order, each a string.
OrderedJson serialize_window_app(const WindowApp& app);

}  // namespace brivet::detect
