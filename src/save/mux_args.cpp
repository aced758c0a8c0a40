/*
 * Builds the ffmpeg argument lists for saving a clip: which tracks join the mix and at what gain,
 * the plan of AAC streams, the command that encodes one plan, and the command that muxes the
 * picture with every encoded stream. audio_stream_plans and mux_args both put the mix first and
 * then each track, so output audio stream i is plan i, and the metadata and disposition options
 * index into that order.
 */
#include "save/mux_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace brivet {

std::vector<std::string> track_metadata_args(uint64_t stream_index, const std::string& name) {
    return {fmt::format("-metadata:s:a:{}", stream_index), fmt::format("title={}", name),
            fmt::format("-metadata:s:a:{}", stream_index), fmt::format("handler_name={}", name)};
}

std::string mix_input_labels(const std::vector<size_t>& inputs) {
    std::string out;
    // Labels use the input's position on the encoder's command line; for example, {0,1} gives
    // "[0:a][1:a]".
    for (size_t i : inputs) out += fmt::format("[{}:a]", i);
    return out;
}

std::optional<uint64_t> longest_track_frames(const std::vector<AudioTrack>& tracks) {
    if (tracks.empty()) return std::nullopt;
    uint64_t longest = 0;
    for (const auto& t : tracks)
        longest = std::max<uint64_t>(longest, t.samples.size() / std::max<uint16_t>(t.channels, 1));
    return longest;
}

std::vector<size_t> mix_set(const std::vector<std::string>& names) {
    auto desktop = std::find(names.begin(), names.end(), "Desktop");
    std::vector<size_t> set;
    if (desktop == names.end()) {
        for (size_t i = 0; i < names.size(); ++i) set.push_back(i);
        return set;
    }
    const size_t first_desktop = static_cast<size_t>(desktop - names.begin());
    for (size_t i = 0; i < names.size(); ++i) {
        // Later "Desktop" tracks and tracks with any other name stay out; for example,
        // {"Desktop","Game","Mic"} gives {0,2}.
        if (i == first_desktop || names[i] == "Mic") set.push_back(i);
    }
    return set;
}

float mix_gain(const std::vector<const std::vector<float>*>& members) {
    size_t longest = 0;
    for (const auto* m : members) longest = std::max(longest, m->size());
    float peak = 0.0f;
    for (size_t i = 0; i < longest; ++i) {
        float sum = -0.0f;
        for (const auto* m : members) {
            if (i < m->size()) sum += (*m)[i];
        }
        // A sample index whose sum is NaN does not count toward the peak.
        if (std::isnan(sum)) continue;
        peak = std::max(peak, std::fabs(sum));
    }
    // For example, a summed peak of 1.4 gives 0.98 / 1.4 = 0.7, which brings the loudest sum down
    // to 0.98; any peak up to 0.98 keeps unit gain.
    return peak > 0.98f ? 0.98f / peak : 1.0f;
}

std::vector<AudioStreamPlan> audio_stream_plans(const std::vector<WrittenTrack>& tracks, float gain) {
    std::vector<AudioStreamPlan> plans;
    if (tracks.size() >= 2) {
        std::vector<std::string> names;
        for (const auto& t : tracks) names.push_back(t.name);
        AudioStreamPlan mix{"Mix", {}, {}, {}};
        std::vector<size_t> inputs;
        for (size_t p : mix_set(names)) {
            // The mix numbers its inputs from 0 in the order it takes its WAVs, not by track
            // position.
            inputs.push_back(mix.inputs.size());
            mix.inputs.push_back(tracks[p].path);
            mix.tracks.push_back(tracks[p].index);
        }
        // A single member goes through anull, so the [mix] label exists either way; amix with
        // normalize=0 sums the inputs unscaled, and volume then applies the gain.
        mix.filter = inputs.size() >= 2
                         ? fmt::format("{}amix=inputs={}:duration=longest:normalize=0,volume={:.6f}[mix]",
                                       mix_input_labels(inputs), inputs.size(), gain)
                         : fmt::format("{}anull[mix]", mix_input_labels(inputs));
        plans.push_back(std::move(mix));
    }
    for (const auto& t : tracks) plans.push_back({t.name, {t.path}, {}, {t.index}});
    return plans;
}

std::vector<std::string> aac_encode_args(const AudioStreamPlan& plan, const fs::path& out) {
    std::vector<std::string> a = {"-y", "-loglevel", "error"};
    for (const auto& in : plan.inputs) a.insert(a.end(), {"-i", in.string()});
    if (plan.filter.empty()) {
        // Without a filter the plan has one input, which is mapped as it is.
        a.insert(a.end(), {"-map", "0:a"});
    } else {
        a.insert(a.end(), {"-filter_complex", plan.filter, "-map", "[mix]"});
    }
    a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k", "-f", "mp4", out.string()});
    return a;
}

std::vector<std::string> mux_args(const MuxArgsInput& in) {
    const size_t n = in.audio.size();
    std::vector<std::string> a = {"-y", "-loglevel", "error", "-f", "mpegts", "-i", in.video.string()};
    for (const auto& s : in.audio) {
        if (s.skip_frames) {
            // Starts the packets early by the frames in front of the clip, so
            // the MP4's edit list skips exactly those, as with an encoder's
            // own priming.
            const double early = static_cast<double>(*s.skip_frames) / kAudioSampleRate;
            a.insert(a.end(), {"-itsoffset", fmt::format("-{:.6f}", early), "-f", "aac"});
        }
        a.insert(a.end(), {"-i", s.path.string()});
    }
    a.insert(a.end(), {"-map", "0:v"});
    // Input 0 is the transport stream, so input j is entry j-1 of in.audio.
    for (size_t j = 1; j <= n; ++j) a.insert(a.end(), {"-map", fmt::format("{}:a", j)});
    a.insert(a.end(), {"-c", "copy"});
    for (size_t i = 0; i < n; ++i) {
        auto md = track_metadata_args(i, in.audio[i].name);
        a.insert(a.end(), md.begin(), md.end());
    }
    // With several streams the first one is marked default and every other one has its disposition
    // cleared.
    if (n >= 2) {
        a.insert(a.end(), {"-disposition:a:0", "default"});
        for (size_t k = 1; k < n; ++k) a.insert(a.end(), {fmt::format("-disposition:a:{}", k), "0"});
    }
    a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4", in.output.string()});
    return a;
}

}  // namespace brivet
