// Finding the Whisper command-line program of the whisper.cpp project. No
// program is ever downloaded: the user installs whisper.cpp (it provides
// "whisper-cli", packaged by some systems as "whisper-cpp"), or puts a build
// under the data folder's "whisper" folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace brivet::edit {

// The first "whisper-cli", then "whisper-cpp", on the search path given (a
// PATH value), by the shared rule of base/search_path.hpp.
std::optional<std::filesystem::path> find_on_path(std::string_view path_value);

// Under base: "bin/whisper-cli" when it exists; otherwise a walk of the
// folders below base (directory links are not followed) that answers the
// first "whisper-cli" met (ASCII case ignored), else the last "main" met.
std::optional<std::filesystem::path> find_whisper_cli(const std::filesystem::path& base);

// The search path first, then the data folder's installation.
std::optional<std::filesystem::path> find_whisper_program(const std::filesystem::path& base);

}  // namespace brivet::edit
