// Tones for the sound tests: WAV files made with sox, played with paplay at a
// low latency so the null sink does not hold them back, and a Goertzel
// filter to tell which tone a capture carries.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/process.hpp"

namespace brivet::testing {

// A stereo 48 kHz WAV of a sine at `hz` with amplitude `volume`.
inline std::filesystem::path make_tone(const std::filesystem::path& dir, int hz, double seconds, double volume = 0.5) {
    auto path = dir / ("tone" + std::to_string(hz) + ".wav");
    Command sox = command_for("sox");
    sox.args = {"-n",    "-r",
                "48000", "-c",
                "2",     "-b",
                "16",    path.string(),
                "synth", std::to_string(seconds),
                "sine",  std::to_string(hz),
                "vol",   std::to_string(volume)};
    auto r = run_process(sox);
    EXPECT_TRUE(r && r->status.success()) << "sox failed";
    return path;
}

// A low latency keeps the null sink from holding the start of the sound back;
// a long steady tone can use a larger one, which a busy machine keeps up with.
inline Command play_command(const std::string& player, const std::filesystem::path& wav, const std::string& device = "",
                            int latency_msec = 20) {
    Command c = command_for(player).arg("--latency-msec=" + std::to_string(latency_msec));
    if (!device.empty()) c.args.push_back("--device=" + device);
    c.args.push_back(wav.string());
    return c;
}

// Power of `hz` in the left channel of interleaved stereo samples: the mean
// of a Goertzel filter's output over blocks of 100 ms, so gaps and phase
// jumps between separate plays do not cancel the tone out.
inline double tone_power(const std::vector<float>& interleaved, double hz) {
    constexpr std::size_t kBlock = 4800;
    const std::size_t frames = interleaved.size() / 2;
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / 48000.0);
    double total = 0.0;
    std::size_t blocks = 0;
    for (std::size_t start = 0; start + kBlock <= frames; start += kBlock, ++blocks) {
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = start; i < start + kBlock; ++i) {
            const double s0 = interleaved[2 * i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        total += (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (double{kBlock} * kBlock);
    }
    return blocks ? total / static_cast<double>(blocks) : 0.0;
}

inline double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float v : samples) sum += double{v} * v;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace brivet::testing
