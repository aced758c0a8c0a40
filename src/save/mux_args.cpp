#include "save/mux_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace brivet {

std::vector<std::string> track_metadata_args(uint64_t stream_index, const std::string& name) {
    return {fmt::format("-metadata:s:a:{}", stream_index), fmt::format("title={}", name),
            fmt::format("-metadata:s:a:{}", stream_index), fmt::format("handler_name={}", name)};
}

std::string mix_input_labels(const std::vector<size_t>& positions) {
    std::string out;
    for (size_t p : positions) out += fmt::format("[{}:a]", p + 1);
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
        if (std::isnan(sum)) continue;
        peak = std::max(peak, std::fabs(sum));
    }
    return peak > 0.98f ? 0.98f / peak : 1.0f;
}

std::vector<std::string> mux_args(const MuxArgsInput& in) {
    const size_t w = in.tracks.size();
    std::vector<std::string> a = {"-y", "-loglevel", "error", "-f", "mpegts", "-i", in.video.string()};
    for (const auto& t : in.tracks) {
        a.push_back("-i");
        a.push_back(t.path.string());
    }
    a.insert(a.end(), {"-map", "0:v", "-c:v", "copy"});
    if (w >= 2) {
        std::vector<std::string> names;
        for (const auto& t : in.tracks) names.push_back(t.name);
        const auto set = mix_set(names);
        const std::string filter = set.size() >= 2
                                       ? fmt::format("{}amix=inputs={}:duration=longest:normalize=0,volume={:.6f}[mix]",
                                                     mix_input_labels(set), set.size(), in.gain)
                                       : fmt::format("{}anull[mix]", mix_input_labels(set));
        a.insert(a.end(), {"-filter_complex", filter, "-map", "[mix]"});
    }
    for (size_t j = 1; j <= w; ++j) {
        a.push_back("-map");
        a.push_back(fmt::format("{}:a", j));
    }
    if (w >= 1) a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
    if (w >= 2) {
        auto mix = track_metadata_args(0, "Mix");
        a.insert(a.end(), mix.begin(), mix.end());
    }
    for (size_t p = 0; p < w; ++p) {
        auto md = track_metadata_args(w >= 2 ? p + 1 : p, in.tracks[p].name);
        a.insert(a.end(), md.begin(), md.end());
    }
    if (w >= 2) {
        a.insert(a.end(), {"-disposition:a:0", "default"});
        for (size_t k = 1; k <= w; ++k) {
            a.push_back(fmt::format("-disposition:a:{}", k));
            a.push_back("0");
        }
    }
    a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4", in.output.string()});
    return a;
}

}  // namespace brivet
