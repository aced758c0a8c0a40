// Clip file names from the user's template, the local date and time and the
// game label; the default clip folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brivet {

namespace fs = std::filesystem;

// Characters that cannot stand in a file name (and controls and the space)
// become spaces; then the text is trimmed.
std::string sanitize_file_name(std::string_view text);

// The file name for a clip saved at the local time `at`.
std::string clip_name_at(std::string_view name_template, const std::optional<std::string>& game, const std::tm& at);

// The same at the current local time.
std::string clip_name_from(std::string_view name_template, const std::optional<std::string>& game);

// default_clip_dir() comes with the settings record (config/config.hpp):
// "<home>/Videos/Dulo" when that folder exists, else "<home>/Videos/Brivet".
fs::path default_clip_dir();

// `folder/name`, or when that exists the first free "<stem> (2).mp4",
// "<stem> (3).mp4", ..., so no clip replaces another.
fs::path unique_clip_path(const fs::path& folder, const std::string& name);

}  // namespace brivet
