/*
 * Turns an export request into ffmpeg arguments without touching any file. export_arguments drives
 * the work: it asks export_filter_graph for the graph, which cuts the video segments (skipped when
 * the video is copied), lets add_track_chains build each active track's cut, mute and gain chains,
 * and adds an amix stage on a mix-down. audio_output_labels then picks the labels that get mapped.
 * The rule in mixes() is shared by the graph, the mapping and export_audio_stream_count, so the
 * labels the graph writes and the labels mapped always agree.
 */
#include "edit/export_plan.hpp"

#include <algorithm>
#include <cmath>

#include "edit/tool_text.hpp"

namespace brivet::edit {
namespace {

// The separator goes only between parts, so an empty list gives "", which is how
// export_filter_graph reports that there is nothing to filter.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// A mix-down needs at least two active tracks; with one, mix_down is ignored and that track's own
// [g] label is mapped and titled by its name.
bool mixes(const ExportRequest& req, size_t n) { return req.mix_down && n >= 2; }

// The audio chains of one track: per segment trim and mute windows, the join
// of the segments, then the gain. In copy mode the input already starts at
// the segment's start (-ss before -i), so the trim runs from 0.
void add_track_chains(std::vector<std::string>& chains, const ExportRequest& req, const EditTrack& track,
                      bool copy_mode) {
    const auto t = track.index;
    for (size_t j = 0; j < req.segments.size(); ++j) {
        const double s = req.segments[j].start, e = req.segments[j].end;
        // In copy mode the times are relative to the segment: a kept range of 10 to 25 s trims
        // from 0 to 15.
        const double trim_start = copy_mode ? 0.0 : s;
        const double trim_end = copy_mode ? e - s : e;
        std::string current = fmt::format("a{}s{}", t, j);
        chains.push_back(fmt::format("[0:a:{}]atrim=start={}:end={},asetpts=PTS-STARTPTS[{}]", t, secs6(trim_start),
                                     secs6(trim_end), current));
        bool muted_any = false;
        for (size_t k = 0; k < track.muted_segments.size(); ++k) {
            const auto& m = track.muted_segments[k];
            // The mute window is clipped to the segment and shifted to its start, because asetpts
            // reset the timestamps to 0: segment 10 to 25 with mute 20 to 30 gives
            // between(t,10,15).
            const double from = std::max(m.start, s), to = std::min(m.end, e);
            // Windows outside the segment are skipped; the negated test also skips a NaN bound.
            if (!(from < to)) continue;
            std::string next = fmt::format("a{}s{}m{}", t, j, k);
            chains.push_back(fmt::format("[{}]volume=enable='between(t,{},{})':volume=0[{}]", current, secs6(from - s),
                                         secs6(to - s), next));
            current = std::move(next);
            muted_any = true;
        }
        // After muting, the chain ends on an a{t}s{j}m{k} label, so anull renames it back to
        // a{t}s{j} and the join below finds the same label either way.
        if (muted_any) chains.push_back(fmt::format("[{}]anull[a{}s{}]", current, t, j));
    }
    // One segment needs no concat; anull only gives it the at{t} label that the gain step reads.
    if (req.segments.size() == 1) {
        chains.push_back(fmt::format("[a{}s0]anull[at{}]", t, t));
    } else {
        std::string inputs;
        for (size_t j = 0; j < req.segments.size(); ++j) inputs += fmt::format("[a{}s{}]", t, j);
        chains.push_back(fmt::format("{}concat=n={}:v=0:a=1[at{}]", inputs, req.segments.size(), t));
    }
    // The gain output g{t} is what is either mapped directly or fed to amix.
    chains.push_back(fmt::format("[at{}]volume={:.4f}[g{}]", t, track.gain, t));
}

std::vector<std::string> audio_output_labels(const std::vector<const EditTrack*>& active, bool mixed) {
    if (mixed) return {"[aout]"};
    std::vector<std::string> labels;
    for (const auto* t : active) labels.push_back(fmt::format("[g{}]", t->index));
    return labels;
}

}  // namespace

// With no key frames, only a start below 0.05 s passes. Example: start 12.00 with a key frame at
// 11.97 differs by 0.03, so the video is copied.
bool stream_copy_possible(const ExportRequest& req, const std::vector<double>& keyframes) {
    if (req.segments.size() != 1) return false;
    const double start = req.segments.front().start;
    if (start < 0.05) return true;
    return std::any_of(keyframes.begin(), keyframes.end(), [&](double k) { return std::fabs(start - k) < 0.05; });
}

double target_video_kbps(const ExportRequest& req, size_t active_tracks) {
    double duration = 0;
    // Reversed segments count as 0 s, and the 0.1 s floor keeps the division finite when nothing
    // is kept.
    for (const auto& s : req.segments) duration += std::max(s.end - s.start, 0.0);
    duration = std::max(duration, 0.1);
    const double target = req.target_size_mb.value_or(0);
    // Example: 50 MB over 60 s with 2 tracks gives 50*8*1024/60 = 6826.67, minus 384 and 64, which
    // is 6378.67 kbit/s. Without a target the budget is 0, so the result falls to 300.
    double v = target * 8 * 1024 / duration - 192.0 * static_cast<double>(std::max<size_t>(active_tracks, 1)) - 64;
    if (!(v >= 300)) v = 300;  // also when v is not a number
    return v;
}

std::string export_filter_graph(const ExportRequest& req, bool copy_mode) {
    std::vector<std::string> chains;
    // In copy mode the video is mapped from the input directly, so no video chains are made; with
    // no active tracks as well, the graph is empty.
    if (!copy_mode) {
        for (size_t j = 0; j < req.segments.size(); ++j) {
            chains.push_back(fmt::format("[0:v]trim=start={}:end={},setpts=PTS-STARTPTS[v{}]",
                                         secs6(req.segments[j].start), secs6(req.segments[j].end), j));
        }
        if (req.segments.size() == 1) {
            chains.push_back("[v0]null[vout]");
        } else {
            std::string inputs;
            for (size_t j = 0; j < req.segments.size(); ++j) inputs += fmt::format("[v{}]", j);
            chains.push_back(fmt::format("{}concat=n={}:v=1:a=0[vout]", inputs, req.segments.size()));
        }
    }
    auto active = active_edit_tracks(req.tracks);
    for (const auto* track : active) add_track_chains(chains, req, *track, copy_mode);
    if (mixes(req, active.size())) {
        std::string inputs;
        for (const auto* t : active) inputs += fmt::format("[g{}]", t->index);
        // normalize=0 keeps each track at its own gain instead of scaling the inputs down by their
        // count.
        chains.push_back(fmt::format("{}amix=inputs={}:normalize=0[aout]", inputs, active.size()));
    }
    return join(chains, ";");
}

std::size_t export_audio_stream_count(const ExportRequest& req) {
    auto active = active_edit_tracks(req.tracks);
    return audio_output_labels(active, mixes(req, active.size())).size();
}

std::vector<std::string> export_arguments(const ExportRequest& req, bool copy_mode, ExportVideoEncoder encoder,
                                          const std::filesystem::path& source, const std::filesystem::path& work_path) {
    auto active = active_edit_tracks(req.tracks);
    const size_t n = active.size();
    const bool mixed = mixes(req, n);
    // -y lets ffmpeg overwrite a work file that is already there.
    std::vector<std::string> a = {"-y", "-loglevel", "error"};
    if (copy_mode) {
        // Placed before -i, -ss and -to seek the input itself, which is why the audio trims in
        // copy mode start at 0.
        a.insert(a.end(), {"-ss", secs6(req.segments.front().start), "-to", secs6(req.segments.front().end)});
    }
    a.insert(a.end(), {"-i", source.string()});
    if (auto graph = export_filter_graph(req, copy_mode); !graph.empty()) a.insert(a.end(), {"-filter_complex", graph});
    if (copy_mode) a.insert(a.end(), {"-map", "0:v:0", "-c:v", "copy"});
    if (!copy_mode) a.insert(a.end(), {"-map", "[vout]"});
    for (auto& label : audio_output_labels(active, mixed)) a.insert(a.end(), {"-map", label});
    if (!copy_mode) {
        if (encoder == ExportVideoEncoder::nvenc) {
            a.insert(a.end(), {"-c:v", "h264_nvenc", "-preset", "p5", "-profile:v", "high"});
        } else {
            a.insert(a.end(), {"-c:v", "libx264", "-preset", "medium", "-profile:v", "high", "-pix_fmt", "yuv420p"});
        }
        // Without a target size the quality is a fixed quantiser of 20; on NVENC, -rc constqp
        // selects its constant-quantiser mode for that value.
        if (!req.target_size_mb) {
            if (encoder == ExportVideoEncoder::nvenc) a.insert(a.end(), {"-rc", "constqp"});
            a.insert(a.end(), {"-qp", "20"});
        } else {
            const double v = target_video_kbps(req, n);
            // The peak is 1.5 and the buffer 2 times the average: 6378.67 gives "6379k", "9568k"
            // and "12757k".
            a.insert(a.end(), {"-b:v", kbps(v), "-maxrate", kbps(1.5 * v), "-bufsize", kbps(2 * v)});
        }
    }
    // Audio codec flags are written only when at least one audio stream is mapped.
    if (n >= 1) {
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
        if (mixed) {
            a.insert(a.end(), {"-metadata:s:a:0", "title=Mix"});
        } else {
            // Stream index s matches the mapping order, because audio_output_labels lists the
            // active tracks in the same order.
            for (size_t s = 0; s < n; ++s) {
                a.push_back(fmt::format("-metadata:s:a:{}", s));
                a.push_back("title=" + active[s]->name);
                a.push_back(fmt::format("-metadata:s:a:{}", s));
                a.push_back("handler_name=" + active[s]->name);
            }
        }
    }
    // The work file's name is not a clip's (it ends in ".tmp"), so the
    // container is named outright.
    a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4", work_path.string()});
    return a;
}

}  // namespace brivet::edit
