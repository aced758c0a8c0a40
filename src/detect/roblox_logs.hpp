// The place id of the Roblox experience being played, read from the Roblox
// player's own log files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace brivet::detect {

namespace fs = std::filesystem;

// The player's logs folder: LOCALAPPDATA/Roblox/logs, none when unset.
std::optional<fs::path> roblox_logs_folder();

// A place id at the start of a text: white space skipped, then a run of ASCII
// digits read as an unsigned 64-bit number; none for an empty run, a number
// too large, or 0.
std::optional<std::uint64_t> read_place_id(std::string_view text);

// The place id one log line mentions (" place " first, then "placeid:").
std::optional<std::uint64_t> place_id_in_line(std::string_view line);

// The newest place mention in the three newest player logs of the folder.
std::optional<std::uint64_t> find_roblox_place_id(const std::optional<fs::path>& logs_folder);

}  // namespace brivet::detect
