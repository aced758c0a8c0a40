// Trial encodes: before a candidate is chosen, ffmpeg encodes a few black
// frames at the output size with the candidate's own arguments into the null
// muxer, so that an encoder ffmpeg lists but cannot open on this machine is
// not chosen.
//
// The trials of the listed candidates run side by side, so a machine that is
// busy (a game running) pays for the slowest trial, not for their sum. A
// hardware encoder opens quickly or is not worth waiting for, so the hardware
// trials get a short time in all; a hardware trial still running then is
// passed over for this choice, but not taken as broken (a loaded machine may
// only be slow to open it): it is tried again by the next choice. The
// software encoder is the last resort and only slow on a busy machine, never
// broken by it: a trial of it that has not failed by its limit counts as
// usable. A trial that fails outright rejects its candidate.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "encode/encoder.hpp"
#include "encode/fallback/encoder_candidates.hpp"

namespace brivet {

struct TrialLimits {
    // All hardware trials together, counted from the start of the trials.
    std::chrono::milliseconds hardware{2000};
    // After this a software trial that has not failed is taken as usable.
    std::chrono::milliseconds software{5000};
};

// One answer per candidate, in the candidates' order: usable, or failed with
// the reason; none when the trial was stopped undecided because a candidate
// before it proved usable. Decided answers are kept for the process (per
// candidate and size) and not tried again; a hardware trial that ran out of
// time is not one of them.
std::vector<std::optional<Result<void>>> trial_encodes(std::span<const EncoderCandidate> candidates,
                                                       const EncoderSettings& s, TrialLimits limits = {});

// The trial of one candidate, under the same rules.
Result<void> trial_encode(const EncoderCandidate& c, const EncoderSettings& s, TrialLimits limits = {});

}  // namespace brivet
