// Choosing a game's executable inside its installation folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivet::detect {

namespace fs = std::filesystem;

struct ExeCandidate {
    std::uint64_t size = 0;
    fs::path path;
};

// Lower-cased, then only ASCII digits and letters kept: "Counter-Strike 2"
// gives "counterstrike2".
std::string game_name_key(std::string_view name);

// Whether a name belongs to a program that is no game (launchers, tools,
// runtimes), by substring of the trimmed, lower-cased name.
bool is_excluded_app(std::string_view name);

// Whether a file is a program: its name ends in ".exe", or it is an
// executable ELF program (native games have no ".exe" ending); shared
// libraries (".so", ".so.N", or ELF objects without a program interpreter)
// are not, even when their execute bit is set.
bool is_program_file(const fs::directory_entry& entry, std::string_view lowered_name);

// Appends the programs above 1,000,000 bytes found in the folder and up to
// three levels of subfolders, depth first, skipping redistributables,
// installers and crash reporters.
void collect_game_exes(const fs::path& folder, int depth, std::vector<ExeCandidate>& candidates);

// The executable whose name matches the game's name, else the largest one.
std::optional<fs::path> pick_game_exe(const fs::path& folder, std::string_view game_name);

}  // namespace brivet::detect
