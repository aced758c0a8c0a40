// The sound a recording keeps encoded while it runs: the same streams a
// clip has, started once the tracks are known.
#pragma once

#include <memory>
#include <vector>

#include "aac/encoded_sound.hpp"
#include "buffer/audio_rings.hpp"

namespace brivet {

// Sets of spec indices of the started tracks: with two or more the mix set
// first, then every track on its own.
std::vector<std::vector<size_t>> sound_streams(const std::vector<StartedTrack>& tracks);

// Starts the encoders of `sound_streams(tracks)`. When they cannot start,
// logs why and drops `sound`: saves then encode the sound from the rings.
void start_kept_sound(std::shared_ptr<EncodedSound>& sound, const std::vector<StartedTrack>& tracks,
                      int64_t pictures_since);

}  // namespace brivet
