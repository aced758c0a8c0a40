/*
 * Finds the most likely game program inside an installation folder. collect_game_exes walks the
 * folder depth first, down to max_depth. It drops folders and files whose lowered names contain
 * redistributable, installer or crash-tool words, and keeps files above min_game_exe_bytes that
 * is_program_file accepts, either by a ".exe" ending or by reading the ELF header and program
 * headers. pick_game_exe then takes the first candidate, in walk order, whose alphanumeric name
 * key is a prefix of the game's key or starts with it. Failing that, it takes the largest
 * candidate, the earlier one on a tie.
 */
#include "detect/game_exe_pick.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "detect/text_rules.hpp"

namespace brivet::detect {

namespace {

// Matched as substrings of the lower-cased folder name, so "redist" also catches "_commonredist"
// and "vcredist"; a matching folder is never descended into.
constexpr std::array skipped_folder_words = {"_commonredist", "redist",   "directx", "dotnet",   "vcredist",
                                             "easyanticheat", "battleye", "support", ".egstore", "prerequisites"};

// Substrings of the lower-cased file name, so any name merely containing a word such as "setup" or
// "helper" is passed over.
constexpr std::array skipped_file_words = {"unins",         "uninstall", "crashhandler", "crashreport", "crashpad",
                                           "setup",         "installer", "vcredist",     "dxsetup",     "directx",
                                           "easyanticheat", "battleye",  "redist",       "dotnet",      "cleanup",
                                           "diagnostic",    "reporter",  "activationui", "touchup",     "helper"};

// Checked as substrings by is_excluded_app; "launcher" alone rules out every app whose name
// contains that word.
constexpr std::array excluded_app_words = {
    "wallpaper engine", "steamvr",    "steam linux runtime",  "proton",  "blender", "obs studio", "3dmark", "aseprite",
    "bandicam",         "steamworks", "epic online services", "launcher"};

// Files must be strictly larger than this, so a file of exactly 1,000,000 bytes is skipped.
constexpr std::uint64_t min_game_exe_bytes = 1'000'000;
// pick_game_exe starts at depth 0, so the install folder and three levels below it are read.
constexpr int max_depth = 3;
// Checked on entry to each folder: once more than 400 are collected, no further folder is opened.
constexpr std::size_t max_candidates = 400;

template <std::size_t N>
bool contains_any(std::string_view s, const std::array<const char*, N>& words) {
    // True when any word occurs anywhere in s; none of the lists holds an empty word, so an empty
    // s matches nothing.
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return s.find(w) != std::string_view::npos; });
}

template <typename T>
T read_number(const unsigned char* bytes, bool little_endian) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const std::size_t shift = 8 * (little_endian ? i : sizeof(T) - 1 - i);
        value |= static_cast<T>(static_cast<T>(bytes[i]) << shift);
    }
    return value;
}

// Whether the file is an ELF program one can start: an executable (ET_EXEC),
// or a position-independent object (ET_DYN) that names a program interpreter.
// A shared library is ET_DYN without one.
bool is_elf_program(const fs::path& path) {
    // These are ELF e_type and p_type codes; max_headers bounds how many program headers are read,
    // so a corrupt count cannot make the loop long.
    constexpr unsigned et_exec = 2, et_dyn = 3, pt_interp = 3, max_headers = 512;
    std::ifstream in(path, std::ios::binary);
    unsigned char header[64] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return false;
    // Byte 4 is the class (1 = 32-bit, 2 = 64-bit) and byte 5 the data encoding (1 =
    // little-endian, 2 = big-endian); any other value rejects the file below.
    const bool wide = header[4] == 2;
    const bool little = header[5] == 1;
    if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2)) return false;
    // e_type sits at offset 16 in both classes.
    const unsigned type = read_number<std::uint16_t>(header + 16, little);
    if (type == et_exec) return true;
    if (type != et_dyn) return false;
    // The program-header table offset is 8 bytes at 0x20 in 64-bit files and 4 bytes at 0x1c in
    // 32-bit ones; entry size and count follow at 0x36/0x38 or 0x2a/0x2c.
    const std::uint64_t table =
        wide ? read_number<std::uint64_t>(header + 0x20, little) : read_number<std::uint32_t>(header + 0x1c, little);
    const unsigned entry_size = read_number<std::uint16_t>(header + (wide ? 0x36 : 0x2a), little);
    const unsigned count = read_number<std::uint16_t>(header + (wide ? 0x38 : 0x2c), little);
    // Each entry's first 4 bytes are p_type, so shorter entries cannot be read; more than 512
    // entries rejects the file.
    if (entry_size < 4 || count > max_headers) return false;
    for (unsigned i = 0; i < count; ++i) {
        unsigned char kind[4] = {};
        // Entry i lies at table + i * entry_size: with table 64 and entry_size 56, entry 2 is at
        // 176. A seek past the end makes the read fail and returns false.
        in.seekg(static_cast<std::streamoff>(table + std::uint64_t{i} * entry_size));
        if (!in.read(reinterpret_cast<char*>(kind), sizeof kind)) return false;
        if (read_number<std::uint32_t>(kind, little) == pt_interp) return true;
    }
    return false;
}

// "libfoo.so", "libfoo.so.6", "libfoo.so.1.2": named as a shared library.
bool has_shared_library_name(std::string_view lowered_name) {
    // Ending in ".so" or containing ".so." anywhere, so "game.so.bin" also counts as a library
    // name.
    return lowered_name.ends_with(".so") || lowered_name.find(".so.") != std::string_view::npos;
}

}  // namespace

// Only ASCII digits and letters survive after lower_unicode, so every byte of a non-ASCII
// character is dropped; a name made only of such characters gives an empty key.
std::string game_name_key(std::string_view name) {
    std::string key;
    for (char c : lower_unicode(name)) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) key += c;
    }
    return key;
}

bool is_excluded_app(std::string_view name) {
    // Trimming and lower-casing first lets the lower-case word list match regardless of case or
    // surrounding spaces.
    return contains_any(lower_unicode(trim_unicode_space(name)), excluded_app_words);
}

bool is_program_file(const fs::directory_entry& entry, std::string_view lowered_name) {
    // A ".exe" name is accepted without reading the file or checking permissions.
    if (lowered_name.ends_with(".exe")) return true;
    // Library names are refused before any file access, even when their ELF header would pass.
    if (has_shared_library_name(lowered_name)) return false;
    std::error_code ec;
    const auto st = entry.status(ec);
    // A failed status or any non-regular type is refused; status follows symlinks, so a link to a
    // regular file can pass.
    if (ec || st.type() != fs::file_type::regular) return false;
    const auto exec_bits = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // At least one of the three execute bits must be set before the header is read.
    if ((st.permissions() & exec_bits) == fs::perms::none) return false;
    return is_elf_program(entry.path());
}

void collect_game_exes(const fs::path& folder, int depth, std::vector<ExeCandidate>& candidates) {
    // Depth is checked on entry, so a folder at depth 3 is still listed while calls for its
    // subfolders return at once.
    if (depth > max_depth || candidates.size() > max_candidates) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An unreadable folder adds nothing and is not reported.
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // increment(ec) reports errors through ec instead of throwing; the walk of this folder
        // stops, keeping what was found.
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const std::string lowered = lower_unicode(entry.path().filename().string());
        std::error_code type_ec;
        // type_ec is not checked: an entry whose type cannot be read is treated as a file and goes
        // through the file checks.
        if (entry.is_directory(type_ec)) {
            if (!contains_any(lowered, skipped_folder_words)) collect_game_exes(entry.path(), depth + 1, candidates);
            continue;
        }
        if (contains_any(lowered, skipped_file_words)) continue;
        std::error_code size_ec;
        const std::uint64_t size = entry.file_size(size_ec);
        // An unreadable size is skipped like a small file.
        if (size_ec || size <= min_game_exe_bytes) continue;
        if (!is_program_file(entry, lowered)) continue;
        // Candidates keep walk order, which both the name match and the stable sort in
        // pick_game_exe depend on.
        candidates.push_back({size, entry.path()});
    }
}

std::optional<fs::path> pick_game_exe(const fs::path& folder, std::string_view game_name) {
    std::error_code ec;
    // A missing path or a non-directory gives nullopt, as does a folder with no candidates.
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    std::vector<ExeCandidate> candidates;
    collect_game_exes(folder, 0, candidates);
    if (candidates.empty()) return std::nullopt;

    // For "Counter-Strike 2" the key is "counterstrike2"; "counterstrike.exe" gives stem
    // "counterstrike", a prefix of the key, so it matches, while "cs2.exe" gives "cs2" and does
    // not.
    const std::string key = game_name_key(game_name);
    if (!key.empty()) {
        for (const auto& c : candidates) {
            const std::string stem = game_name_key(c.path.stem().string());
            // The empty stem is refused because every key starts with it; the first match in walk
            // order wins.
            if (!stem.empty() && (key.starts_with(stem) || stem.starts_with(key))) return c.path;
        }
    }
    // Stable sort by descending size keeps walk order among equal sizes.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ExeCandidate& a, const ExeCandidate& b) { return a.size > b.size; });
    return candidates.front().path;
}

}  // namespace brivet::detect
