// The probe's level accumulators: one per track, behind one mutex, fed by
// every capture thread and printed once a second.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "capture/audio_types.hpp"

namespace brivet::probe {

struct TrackStats {
    double sum_sq = 0.0;
    std::uint64_t samples = 0;
};

// A cell of the table: the level in dBFS with one decimal, or "--" for no
// sound, silence, or a level not above -98 dB.
std::string level_cell(const TrackStats& stats);

class LevelTable : public AudioSink {
public:
    explicit LevelTable(std::size_t tracks) : stats_(tracks) {}

    void on_packet(std::uint64_t index, std::span<const float> samples, std::uint64_t position) override;

    // "sec" and every track's name, each right-aligned.
    static std::string header(const std::vector<std::string>& names);
    // Row `second`: every track's cell, resetting the accumulators, all under
    // the table's lock; `print` receives the finished line under it too.
    template <class Print>
    void print_row(unsigned second, Print&& print) {
        std::lock_guard lock(mutex_);
        print(row_locked(second));
    }

private:
    std::string row_locked(unsigned second);

    std::mutex mutex_;
    std::vector<TrackStats> stats_;
};

}  // namespace brivet::probe
