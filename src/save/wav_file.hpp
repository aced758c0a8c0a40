// 32-bit float WAV files of a clip's audio tracks, as the muxer reads them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "base/error.hpp"
#include "buffer/audio_rings.hpp"

namespace brivet {

// The 44-byte RIFF/WAVE header of `sample_count` interleaved float samples;
// fails when the samples do not fit the 32-bit size fields.
Result<std::array<uint8_t, 44>> wav_header(uint64_t sample_count, uint16_t channels, uint32_t sample_rate);

// Writes a track as a new file at `path` (an existing file there is replaced,
// never followed through a link).
Result<void> write_wav(const std::filesystem::path& path, const AudioTrack& track);

}  // namespace brivet
