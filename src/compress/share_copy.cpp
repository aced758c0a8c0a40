#include "compress/share_copy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "compress/share_record.hpp"
#include "edit/encoder_trial.hpp"
#include "edit/media_path.hpp"
#include "edit/tool_text.hpp"
#include "library/clip_leftovers.hpp"
#include "library/probe.hpp"
#include "library/written_media.hpp"

namespace brivet::compress {
namespace {

constexpr const char* kTarget = "brivet::compress";

void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

struct FileFacts {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
};

std::optional<FileFacts> file_facts(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileFacts{static_cast<std::uintmax_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A fresh, empty file for ffmpeg to write, beside the share copy. Its name is
// not a clip's, so a copy cut short is never handed out and is swept later.
Result<std::filesystem::path> reserve_work_file(const std::filesystem::path& folder) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    for (int n = 0; n < 1000; ++n) {
        auto p = folder / fmt::format(".share-{}-{}-{}.mp4.tmp", ::getpid(), ms, n);
        auto r = create_file_exclusive(p, "");
        if (r) return p;
        if (r.error().os_code() != EEXIST) return fail(r.error());
    }
    return failf("could not create a temporary file in {}", folder.string());
}

// Reads ffmpeg's "-progress" lines and emits the percentage of each
// out_time_us value.
void relay_progress(int fd, double duration, AppHandle& events) {
    char buf[8192];
    std::string pending;
    auto take_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto us = progress_out_time_us(line)) {
            events.emit_event(PageEvent::share_progress, OrderedJson(progress_percent(*us, duration)));
        }
    };
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            take_line(std::string_view(pending).substr(start, nl - start));
        }
        pending.erase(0, start);
    }
    if (!pending.empty()) take_line(pending);
}

// Encoding again stops after this many tries...
constexpr int kFitAttempts = 4;
// ... aims this far below the rate the overshoot suggests ...
constexpr double kFitMargin = 0.9;
// ... and gives up below this video rate.
constexpr double kLowestKbps = 50;

// One ffmpeg run of the copy at the encoder's rate, relaying its progress:
// false when ffmpeg failed, an error when it could not run.
Result<bool> encode_share_copy(const std::filesystem::path& input, const std::filesystem::path& work,
                               const ShareEncoder& encoder, double video_kbps, double duration, AppHandle& events) {
    Command cmd = command_for("ffmpeg");
    cmd.args = {"-y",           "-hide_banner", "-loglevel", "error", "-nostats", "-i",
                input.string(), "-map",         "0:v:0",     "-map",  "0:a:0?"};
    if (const auto filters = share_filters(video_kbps); !filters.empty()) {
        std::string joined;
        for (const auto& f : filters) joined += (joined.empty() ? "" : ",") + f;
        cmd.args.insert(cmd.args.end(), {"-vf", joined});
    }
    cmd.args.insert(cmd.args.end(), {"-c:v", encoder.name});
    cmd.arg_list(encoder.args.begin(), encoder.args.end());
    cmd.args.insert(cmd.args.end(), {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", edit::kbps(128), "-ac", "2",
                                     "-movflags", "+faststart", "-progress", "pipe:1", "-f", "mp4", work.string()});

    // The error output goes nowhere, so it can never fill up and stall
    // ffmpeg while the progress lines are read.
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::pipe, Stdio::null});
    if (!child) return fail(edit::os_cause(child.error(), "could not start ffmpeg"));
    relay_progress(child->stdout_fd(), duration, events);
    auto status = child->wait();
    if (!status) return fail(edit::os_cause(status.error(), "ffmpeg did not finish"));
    return status->success();
}

}  // namespace

ShareEncoder pick_share_encoder(double v) {
    auto listing = run_process(command_for("ffmpeg").arg("-hide_banner").arg("-encoders"));
    std::string text = listing ? utf8_lossy_by_sequence(listing->out) : std::string();
    auto name = first_usable_encoder(text, [](const std::string& candidate) { return edit::encoder_opens(candidate); });
    return share_encoder_args(name, v);
}

void emit_share_done(AppHandle& events) { events.emit_event(PageEvent::share_progress, OrderedJson(100.0)); }

Result<std::filesystem::path> compress_for_share(const std::filesystem::path& source, std::optional<double> target_mb,
                                                 double duration, const std::filesystem::path& folder,
                                                 AppHandle& events) {
    if (!target_mb || !(*target_mb > 0)) return source;
    const double target = *target_mb;
    const auto source_facts = file_facts(source);
    if (source_facts && source_facts->size > 0 && target * 1'000'000 >= static_cast<double>(source_facts->size)) {
        return source;
    }

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(Error::os(ec.value()).context("could not create the share folder"));
    // Copies a crash cut short go once nobody can be writing them.
    (void)remove_stale_temporaries_in(folder, std::chrono::system_clock::now());
    const auto copy = folder / share_copy_name(source, target);

    // Reuse: a non-empty copy within the limit, no older than the clip, made
    // from this very file as it is now.
    if (auto copy_facts = file_facts(copy); copy_facts && source_facts && copy_facts->size > 0 &&
                                            copy_facts->mtime_ns >= source_facts->mtime_ns &&
                                            static_cast<double>(copy_facts->size) <= target * 1'000'000) {
        auto record = read_share_record(copy);
        if (record && record == share_source_of(source)) {
            emit_share_done(events);
            return copy;
        }
    }

    auto input = edit::media_input(source);
    if (!input) return failf("could not compress the clip to {} MB", shortest_decimal(target));
    // The copy keeps the first audio stream, when there is one.
    const auto source_media = probe_media_facts(*input);
    const MediaExpectation expected{.video_streams = 1,
                                    .audio_streams = source_media && source_media->audio_streams > 0 ? 1u : 0u};
    const auto made_from = share_source_of(source);
    const double limit = target * 1'000'000;

    // The bitrate is only a request to the encoder: a short or noisy clip can
    // come out larger. The finished size decides; an oversized copy is
    // encoded again at a rate lowered by its overshoot (which also shrinks
    // the picture) and never handed out.
    double v = share_video_kbps(target, duration);
    std::optional<std::string> encoder_name;
    std::filesystem::path work;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kFitAttempts) return failf("could not fit the clip into {} MB", shortest_decimal(target));
        if (!encoder_name) encoder_name = pick_share_encoder(v).name;
        const ShareEncoder encoder = share_encoder_args(*encoder_name, v);
        log::info(kTarget, "compressing to {} MB with {} at {:.0f} kbps", shortest_decimal(target), encoder.name, v);
        auto reserved = reserve_work_file(folder);
        if (!reserved) return fail(std::move(reserved.error()));
        work = std::move(*reserved);
        auto encoded = encode_share_copy(*input, work, encoder, v, duration, events);
        if (!encoded || !*encoded) {
            remove_quietly(work);
            if (!encoded) return fail(std::move(encoded.error()));
            return failf("could not compress the clip to {} MB", shortest_decimal(target));
        }
        if (auto written = verify_written_media(work, expected); !written) {
            remove_quietly(work);
            return fail(std::move(written.error())
                            .context(fmt::format("could not compress the clip to {} MB", shortest_decimal(target))));
        }
        const auto written = file_facts(work);
        if (!written || written->size == 0) {
            remove_quietly(work);
            return fail("compression produced an empty file");
        }
        if (static_cast<double>(written->size) <= limit) break;
        remove_quietly(work);
        const double scaled = v * limit / static_cast<double>(written->size) * kFitMargin;
        log::info(kTarget, "the copy came out at {} bytes for a limit of {:.0f}; again at {:.0f} kbps", written->size,
                  limit, scaled);
        if (!(scaled >= kLowestKbps)) return failf("could not fit the clip into {} MB", shortest_decimal(target));
        v = scaled;
    }
    // The old record goes first, so a crash between the steps never pairs a
    // record with the wrong copy.
    remove_quietly(share_record_path(copy));
    if (::rename(work.c_str(), copy.c_str()) != 0) {
        auto e = Error::last_os().context(fmt::format("could not write {}", copy.string()));
        remove_quietly(work);
        return fail(std::move(e));
    }
    if (made_from) {
        if (auto r = write_share_record(copy, *made_from); !r) {
            log::warn(kTarget, "could not record the source of {}: {:#}", copy.string(), r.error());
        }
    }
    emit_share_done(events);
    return copy;
}

Result<std::filesystem::path> prepare_share(const std::filesystem::path& clip, std::optional<double> target_mb,
                                            const std::filesystem::path& data_dir, AppHandle& events) {
    auto meta = probe_clip(clip);
    const double duration = meta ? meta->duration_secs : 0.0;
    try {
        return compress_for_share(clip, target_mb, duration, data_dir / "share", events);
    } catch (const std::exception& e) {
        return failf("preparation task failed: {}", e.what());
    }
}

}  // namespace brivet::compress
