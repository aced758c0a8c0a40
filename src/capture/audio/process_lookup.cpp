/*
 * Turns a configured executable name into a process id using one snapshot of the process table,
 * and lists the processes from such a snapshot. A snapshot failure is returned with context added.
 * Names match when equal ignoring ASCII case, and a configured name ending in ".exe" also matches
 * a process without it.
 */
#include "capture/audio/process_lookup.hpp"

#include <algorithm>
#include <set>

#include "base/ascii_text.hpp"

namespace brivet {
namespace {

Result<std::vector<platform::ProcessEntry>> take_snapshot(platform::ProcessTable& processes) {
    auto rows = processes.snapshot();
    if (!rows) return fail(std::move(rows.error()).context("could not take a snapshot of the processes"));
    return rows;
}

}  // namespace

bool exe_name_matches(std::string_view configured, std::string_view process_exe) {
    if (eq_ignore_ascii_case(configured, process_exe)) return true;
    constexpr std::string_view ext = ".exe";
    // The name must be longer than ".exe", so ".exe" by itself is never stripped to an empty name.
    if (configured.size() > ext.size() &&
        eq_ignore_ascii_case(configured.substr(configured.size() - ext.size()), ext)) {
        return eq_ignore_ascii_case(configured.substr(0, configured.size() - ext.size()), process_exe);
    }
    return false;
}

Result<std::optional<std::uint32_t>> find_root_pid(std::string_view exe, platform::ProcessTable& processes) {
    auto rows = take_snapshot(processes);
    if (!rows) return fail(std::move(rows.error()));
    std::vector<const platform::ProcessEntry*> matches;
    // The pids of every match, used to tell whether a match's parent also matches.
    std::set<std::uint32_t> match_pids;
    for (const auto& row : *rows) {
        if (exe_name_matches(exe, row.exe)) {
            matches.push_back(&row);
            match_pids.insert(row.pid);
        }
    }
    if (matches.empty()) return std::optional<std::uint32_t>();
    for (const auto* m : matches) {
        // With a launcher pid 10 and its matching children 11 and 12, only 10 has a parent outside
        // the set, so 10 is returned; among several roots the first in snapshot order wins.
        if (!match_pids.count(m->parent_pid)) return std::optional<std::uint32_t>(m->pid);
    }
    // Reached when every match has a matching parent, such as when parent pids loop among the
    // matches.
    return std::optional<std::uint32_t>(matches.front()->pid);
}

Result<std::vector<std::pair<std::uint32_t, std::string>>> list_processes(platform::ProcessTable& processes) {
    auto rows = take_snapshot(processes);
    if (!rows) return fail(std::move(rows.error()));
    std::vector<std::pair<std::uint32_t, std::string>> out;
    out.reserve(rows->size());
    // The exe strings are moved out since the snapshot is local and discarded.
    for (auto& row : *rows) out.emplace_back(row.pid, std::move(row.exe));
    return out;
}

}  // namespace brivet
