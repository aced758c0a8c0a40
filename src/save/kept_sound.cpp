/*
 * Builds the sets of tracks a recording encodes while it runs and starts their encoders: with two
 * or more tracks the mix set comes first, then each track alone, in the same order the clip's
 * streams use. When the encoders cannot start, the kept sound is dropped.
 */
#include "save/kept_sound.hpp"

#include "base/log.hpp"
#include "save/mux_args.hpp"

namespace brivet {

std::vector<std::vector<size_t>> sound_streams(const std::vector<StartedTrack>& tracks) {
    std::vector<std::vector<size_t>> streams;
    std::vector<std::string> names;
    for (const auto& t : tracks) names.push_back(t.name);
    if (tracks.size() >= 2) {
        std::vector<size_t> mix;
        // mix_set returns positions in `tracks`; each position becomes that track's spec index.
        for (size_t position : mix_set(names)) mix.push_back(tracks[position].spec_index);
        streams.push_back(std::move(mix));
    }
    for (const auto& t : tracks) streams.push_back({t.spec_index});
    return streams;
}

void start_kept_sound(std::shared_ptr<EncodedSound>& sound, const std::vector<StartedTrack>& tracks,
                      int64_t pictures_since) {
    if (auto started = sound->start(sound_streams(tracks), pictures_since); !started) {
        log::warn("brivet::pipeline", "sound is encoded only when a clip is saved: {:#}", started.error());
        sound.reset();
    }
}

}  // namespace brivet
