// Synthesis of the cue sounds: 0.65 s of 16-bit mono PCM at 44,100 Hz mixed
// from tones, noise bursts and swept band-pass filters, all in float arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/cue_sound.hpp"

namespace brivet {

inline constexpr int kCueRate = 44100;
inline constexpr std::size_t kCueSamples = 28665;

std::vector<std::int16_t> synthesise_cue(CueSound cue);
// A canonical 44-byte RIFF/WAVE header followed by the samples.
std::string wav_bytes(const std::vector<std::int16_t>& samples);

}  // namespace brivet
