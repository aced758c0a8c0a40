#include "save/save_replay.hpp"

#include <mutex>

#include "base/file_move.hpp"
#include "base/log.hpp"
#include "base/utf8_lossy.hpp"
#include "buffer/audio_rings.hpp"
#include "buffer/replay_buffer.hpp"
#include "library/clip_meta_writer.hpp"
#include "save/clip_naming.hpp"
#include "save/clip_window.hpp"
#include "save/mux_clip.hpp"

namespace brivet {

namespace {

constexpr const char* kTarget = "brivet::pipeline";

// All saves of the process share the one temporary folder and pick free
// clip names; one at a time.
std::mutex& save_mutex() {
    static std::mutex m;
    return m;
}

// Moves the finished file to the clip's name, never replacing: when another
// file took the name meanwhile, the next free one is used.
Result<fs::path> place_clip(const fs::path& finished, fs::path target, const fs::path& folder,
                            const std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto moved = move_file_no_replace(finished, target);
        if (!moved)
            return fail(
                std::move(moved.error()).context(fmt::format("could not move the clip to {}", target.string())));
        if (*moved == MoveOutcome::moved) return target;
        if (*moved == MoveOutcome::source_missing) return failf("the finished clip {} vanished", finished.string());
        target = unique_clip_path(folder, name);
    }
    return failf("no free file name for {}", target.string());
}

// The recorder's encoded sound of the clip's tracks (positions in the
// started-track list) for the clip's window.
std::function<std::optional<AacCut>(const std::vector<size_t>&)> encoded_sound_of(const ReplaySource& recorder,
                                                                                  const ClipWindow& window) {
    return [&recorder, window](const std::vector<size_t>& positions) -> std::optional<AacCut> {
        std::vector<size_t> tracks;
        for (size_t k : positions) {
            if (k >= recorder.tracks.size()) return std::nullopt;
            tracks.push_back(recorder.tracks[k].spec_index);
        }
        return recorder.sound->cut(std::move(tracks), window.start, window.end);
    };
}

std::optional<std::string> lossy(std::optional<std::string> s) {
    if (s) *s = utf8_lossy(*s);
    return s;
}

}  // namespace

Result<SavedClip> write_replay_clip(const ReplaySource& recorder, ForegroundInfo& foreground) {
    // Once encoding has stopped the buffer only holds old video; saving it
    // would pass stale picture (and lost sound) off as the last minutes.
    if (recorder.encode_failure) {
        if (auto err = recorder.encode_failure->get()) return failf("video encoding stopped: {:#}", *err);
    }

    const BufferSnapshot snap = recorder.buffer->snapshot();
    if (snap.packets.empty()) return fail("nothing buffered yet");

    const uint32_t fps = std::max<uint32_t>(recorder.fps, 1);
    const ClipWindow window = clip_window(snap.packets, fps);
    if (static_cast<double>(fps) * 0.95 > window.fps) {
        log::warn(kTarget, "encoder kept only {:.1f} of {} fps; the picture stutters where frames were dropped; {}",
                  window.fps, fps,
                  recorder.encoder_on_cpu ? "smoother capture needs more free CPU time"
                                          : "smoother capture needs a less contended GPU");
    }

    auto tracks = collect_audio_tracks(recorder.tracks, *recorder.rings, window.start, window.end);

    const std::optional<std::string> title = lossy(foreground.foreground_title());
    const std::optional<std::string> label = lossy(foreground.foreground_game_name());

    fs::path clip;
    {
        std::lock_guard lock(save_mutex());
        // Written under a name no reader takes for a clip, and given its own
        // name only once complete: an interrupted save never shows as one.
        const std::string name = clip_name_from(recorder.clip_name_template, label);
        clip = unique_clip_path(recorder.clip_dir, name);
        fs::path unfinished = clip;
        unfinished += ".tmp";
        std::error_code ignored;
        fs::remove(unfinished, ignored);
        MuxJob job{std::move(snap.packets), std::move(tracks), unfinished, std::move(snap.stream_headers), fps};
        if (recorder.sound) job.encoded_sound = encoded_sound_of(recorder, window);
        auto muxed = mux_clip(std::move(job));
        if (!muxed) {
            fs::remove(unfinished, ignored);
            return fail(muxed.error());
        }
        auto placed = place_clip(unfinished, clip, recorder.clip_dir, name);
        if (!placed) {
            fs::remove(unfinished, ignored);
            return fail(placed.error());
        }
        clip = *placed;
    }

    return SavedClip{clip, title, label};
}

void index_saved_clip(const SavedClip& clip, const ClipIndexer& index_clip) {
    if (auto r = index_clip(clip.path, clip.title, clip.label); !r) {
        log::warn(kTarget, "could not index {}: {:#}", clip.path.string(), r.error());
    }
}

void index_saved_clip(const SavedClip& clip) {
    index_saved_clip(clip, [](const fs::path& path, const std::optional<std::string>& title,
                              const std::optional<std::string>& game) { return write_clip_meta(path, title, game); });
}

Result<fs::path> save_replay(const ReplaySource& recorder, ForegroundInfo& foreground, const ClipIndexer& index_clip) {
    auto saved = write_replay_clip(recorder, foreground);
    if (!saved) return fail(std::move(saved.error()));
    index_saved_clip(*saved, index_clip);
    return saved->path;
}

Result<fs::path> save_replay(const ReplaySource& recorder, ForegroundInfo& foreground) {
    auto saved = write_replay_clip(recorder, foreground);
    if (!saved) return fail(std::move(saved.error()));
    index_saved_clip(*saved);
    return saved->path;
}

}  // namespace brivet
