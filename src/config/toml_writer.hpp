// Writing the settings document: a Config as TOML text in a fixed layout
// (root scalars in declaration order, then the arrays of tables, then
// [cloud] and [transcription]).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"

namespace brivet {

// Fails only for a clip_dir that is not valid UTF-8
// ("path contains invalid UTF-8 characters").
Result<std::string> config_to_toml(const Config& config);

// One string value in the first TOML form that can hold it: basic, literal,
// multi-line basic, multi-line literal, else escaped.
std::string toml_string(std::string_view text);

// A list of strings: "[]", one value inline, else one value per line with
// a four-space indent and a comma after each.
std::string toml_string_array(const std::vector<std::string>& items);

// A float value: shortest digits, ".0" for whole numbers, nan, inf, -inf.
std::string toml_float(double value);

}  // namespace brivet
