/*
 * Answers whether an encoder name opens by finding it among the recorder's encoder candidates and
 * running a trial encode at 320x180, 30 fps.
 */
#include "edit/encoder_trial.hpp"

#include "base/log.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "encode/fallback/encoder_trials.hpp"

namespace brivet::edit {

bool encoder_opens(std::string_view encoder) {
    // A small picture: the trial only asks whether the encoder opens.
    const EncoderSettings trial_size{.width = 320, .height = 180, .fps = 30, .qp = 20, .keyframe_interval_secs = 2};
    for (const auto& candidate : encoder_candidates()) {
        // Only the first candidate with that name is tried; a name that is not a candidate gives
        // false without any trial.
        if (candidate.name != encoder) continue;
        auto r = trial_encode(candidate, trial_size);
        // The failure cause is logged, and the caller gets only false.
        if (!r) log::info("brivet::compress", "encoder {} does not open here: {:#}", encoder, r.error());
        return r.has_value();
    }
    return false;
}

}  // namespace brivet::edit
