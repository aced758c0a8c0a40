/*
 * Sums squared samples per track from the capture threads. Once per row it turns each sum into a
 * dBFS cell and resets that track.
 */
#include "bin/loopprobe/level_table.hpp"

#include <fmt/format.h>

#include <cmath>

namespace brivet::probe {

std::string level_cell(const TrackStats& stats) {
    if (stats.samples == 0) return "--";
    // RMS over every float received, so both channels count. E.g. sum_sq 2.0 over 200 samples
    // gives an rms of 0.1 and a level of -20.0.
    const double rms = std::sqrt(stats.sum_sq / static_cast<double>(stats.samples));
    if (!(rms > 1e-9)) return "--";
    const double level = 20.0 * std::log10(rms);
    if (!(level > -98.0)) return "--";
    return fmt::format("{:.1f}", level);
}

void LevelTable::on_packet(std::uint64_t index, std::span<const float> samples, std::uint64_t) {
    std::lock_guard lock(mutex_);
    // Packets for indexes outside the table are dropped.
    if (index >= stats_.size()) return;
    TrackStats& s = stats_[index];
    for (float v : samples) {
        const double d = v;
        s.sum_sq += d * d;
    }
    s.samples += samples.size();
}

std::string LevelTable::header(const std::vector<std::string>& names) {
    std::string line = fmt::format("{:>6}", "sec");
    for (const auto& name : names) line += fmt::format(" {:>10}", name);
    line += '\n';
    return line;
}

std::string LevelTable::row_locked(unsigned second) {
    std::string line = fmt::format("{:>6}", second);
    for (auto& s : stats_) {
        line += fmt::format("{:>10}", level_cell(s));
        s = TrackStats{};
    }
    line += '\n';
    return line;
}

}  // namespace brivet::probe
