/*
 * Finds the place id of the Roblox experience most recently mentioned in the player's logs.
 * find_roblox_place_id lists the folder's ".log" files whose names contain "Player", orders them
 * by last write time and reads at most the three newest, skipping any that cannot be read or are
 * not valid UTF-8. Each text is searched from its last line to its first through place_id_in_line,
 * which tries the " place " marker and then "placeid:". read_place_id turns the text after the
 * marker into a number.
 */
#include "detect/roblox_logs.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/unicode_text.hpp"

namespace brivet::detect {

namespace {

// Only the six C-locale white space bytes are tested, so the process locale has no effect.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text after the first occurrence of marker, up to its next occurrence.
std::optional<std::uint64_t> id_after(std::string_view line, std::string_view marker) {
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    // For a line such as "... place 1818 at ...", rest is "1818 at ...", and read_place_id stops
    // at the space and gives 1818.
    std::string_view rest = line.substr(at + marker.size());
    const auto next = rest.find(marker);
    if (next != std::string_view::npos) rest = rest.substr(0, next);
    return read_place_id(rest);
}

std::optional<std::uint64_t> place_id_in_text(std::string_view text) {
    // Lines from the last to the first; a carriage return before the line
    // feed is not part of the line.
    std::size_t end = text.size();
    while (true) {
        // When end is 0, the line just searched began at offset 0 or the text is empty, so there
        // is no earlier line feed to look for; otherwise the feed that ends the previous line is
        // found.
        const auto nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        const std::size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
        std::string_view line = text.substr(begin, end - begin);
        // A text that ends in a line feed first yields an empty last line, which matches nothing
        // and is passed over.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The first hit from the end wins, so the latest mention in the log is returned.
        if (auto id = place_id_in_line(line)) return id;
        if (nl == std::string_view::npos) break;
        end = nl;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> roblox_logs_folder() {
    const char* base = std::getenv("LOCALAPPDATA");
    // An empty variable counts as unset.
    if (!base || !*base) return std::nullopt;
    return fs::path(base) / "Roblox" / "logs";
}

std::optional<std::uint64_t> read_place_id(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        const std::uint64_t d = static_cast<std::uint64_t>(text[i] - '0');
        // value * 10 + d would exceed UINT64_MAX exactly when value > (UINT64_MAX - d) / 10; so
        // 18446744073709551615 is accepted, while 18446744073709551616 gives none.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    // Zero, including "000", is not a place id.
    if (digits == 0 || value == 0) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> place_id_in_line(std::string_view line) {
    if (auto id = id_after(line, " place ")) return id;
    return id_after(line, "placeid:");
}

std::optional<std::uint64_t> find_roblox_place_id(const std::optional<fs::path>& logs_folder) {
    if (!logs_folder) return std::nullopt;
    std::error_code ec;
    // The error_code overloads turn a missing or unreadable folder into none, not an exception.
    fs::directory_iterator it(*logs_folder, ec);
    if (ec) return std::nullopt;

    struct Log {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Log> logs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An iteration error stops the listing but keeps the logs already collected.
        if (ec) break;
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (p.extension() != ".log" || name.find("Player") == std::string::npos) continue;
        std::error_code time_ec;
        auto modified = fs::last_write_time(p, time_ec);
        // A log whose time cannot be read is kept, dated at the system clock's epoch, so it sorts
        // among the oldest.
        if (time_ec) modified = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
        logs.push_back({p, modified});
    }
    // The sort is ascending, so the newest logs are at the back; equal times keep directory order.
    std::stable_sort(logs.begin(), logs.end(), [](const Log& a, const Log& b) { return a.modified < b.modified; });

    std::size_t taken = 0;
    // taken also counts logs that are skipped below, so at most three files are ever read.
    for (auto log = logs.rbegin(); log != logs.rend() && taken < 3; ++log, ++taken) {
        auto text = read_file(log->path);
        if (!text || !is_valid_utf8(*text)) continue;
        if (auto id = place_id_in_text(*text)) return id;
    }
    return std::nullopt;
}

}  // namespace brivet::detect
