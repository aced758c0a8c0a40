/*
 * Looks up the root process of each known application and builds one track per running
 * application, plus desktop and microphone tracks. It starts them all feeding one LevelTable, then
 * prints a header and env.rows rows, one after each env.sleep_one_second call, before stopping the
 * tracks.
 */
#include "bin/loopprobe/probe.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <vector>

#include "bin/loopprobe/level_table.hpp"
#include "capture/audio/audio_track.hpp"
#include "capture/audio/process_lookup.hpp"

namespace brivet::probe {
namespace {

struct KnownApp {
    std::string_view label;
    std::string_view exe;
};

constexpr std::array<KnownApp, 3> kApps = {{
    {"Discord", "Discord.exe"},
    {"Roblox", "RobloxPlayerBeta.exe"},
    {"Spotify", "Spotify.exe"},
}};

void print(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);  // a reader on a pipe sees every line at once
}

}  // namespace

// The outermost message comes first, then every deeper cause on its own indented line under
// "Caused by:".
std::string error_report(const Error& e) {
    std::string text = fmt::format("Error: {}\n", e.outermost());
    const auto& chain = e.chain();
    if (chain.size() > 1) {
        text += "\nCaused by:\n";
        for (std::size_t i = 1; i < chain.size(); ++i) text += fmt::format("    {}\n", chain[i]);
    }
    return text;
}

Result<void> run_probe(ProbeEnv env) {
    std::vector<TrackSpec> specs;
    for (const auto& app : kApps) {
        auto pid = find_root_pid(app.exe, env.processes);
        // A failed lookup aborts the probe, while an application that is simply not running is
        // only skipped.
        if (!pid) return fail(std::move(pid.error()));
        if (!*pid) {
            print(env.out, fmt::format("{:<10} {} -> not running, skipped\n", app.label, app.exe));
            continue;
        }
        print(env.out, fmt::format("{:<10} {} -> root pid {}\n", app.label, app.exe, **pid));
        specs.push_back({std::string(app.label), AudioTarget::process_tree, **pid});
    }
    specs.push_back({"Desktop", AudioTarget::desktop, 0});
    specs.push_back({"Mic", AudioTarget::microphone, 0});

    auto table = std::make_shared<LevelTable>(specs.size());
    std::vector<CaptureHandle> started;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // The track index equals the spec index, so a track that fails to start keeps its column
        // and shows "--" in every row.
        auto handle = start_audio_track(i, specs[i].name, specs[i].kind, specs[i].pid, table, env.audio);
        if (!handle) {
            print(env.out, fmt::format("track {} failed to start: {:#}\n", specs[i].name, handle.error()));
            continue;
        }
        started.push_back(std::move(*handle));
    }
    print(env.out, fmt::format("\n{} tracks running. Play audio in one app at a time.\n\n", started.size()));

    std::vector<std::string> names;
    for (const auto& s : specs) names.push_back(s.name);
    print(env.out, LevelTable::header(names));
    // Rows are numbered from 1; each is printed under the table's lock as its accumulators are
    // reset.
    for (unsigned k = 1; k <= env.rows; ++k) {
        env.sleep_one_second();
        table->print_row(k, [&](const std::string& line) { print(env.out, line); });
    }
    // Stopped in start order, each joined before the next.
    for (auto& handle : started) stop_audio_track(std::move(handle));
    return {};
}

}  // namespace brivet::probe
