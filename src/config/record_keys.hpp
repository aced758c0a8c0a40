// The declared field names of the settings records, in declaration order,
// shared by the TOML and JSON readers: positional arrays follow this order,
// and a refused unknown field lists these names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivet {

extern const std::vector<std::string_view> config_keys;
extern const std::vector<std::string_view> cloud_keys;
extern const std::vector<std::string_view> transcription_keys;
extern const std::vector<std::string_view> app_keys;  // AudioApp and GameApp share their shape
extern const std::vector<std::string_view> share_target_keys;

// "unknown field `{key}`, expected one of `a`, `b`, ..."
std::string unknown_field_message(std::string_view key, const std::vector<std::string_view>& keys);

}  // namespace brivet
