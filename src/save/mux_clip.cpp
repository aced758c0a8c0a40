/*
 * Writes a clip's picture and audio into a per-process temporary folder, then has ffmpeg mux them
 * into the output file. mux_clip copies the recorder's ADTS cuts where it can; for every other
 * stream it writes the WAVs and starts its own ffmpeg encoder. It writes the picture as a
 * transport stream while those encoders run, waits for each of them, then runs the final mux.
 * Last, it checks that the written file holds one video stream and the expected audio streams. The
 * folder is removed only after all of this succeeds.
 */
#include "save/mux_clip.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "base/log.hpp"
#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "base/utf8_lossy.hpp"
#include "buffer/stream_headers.hpp"
#include "library/written_media.hpp"
#include "save/buffered_file.hpp"
#include "save/clip_window.hpp"
#include "save/mux_args.hpp"
#include "save/transport_stream.hpp"
#include "save/wav_file.hpp"

namespace brivet {

namespace {

constexpr const char* kTarget = "brivet::save";

// Inside the private temporary root (ours, mode 0700) the folder is made
// with mode 0700; an existing one is reused only when it is a real folder.
Result<fs::path> make_temp_dir() {
    // The folder name carries the process id, so every save of one process uses the same folder.
    auto root = private_temp_root();
    if (!root) return fail(root.error());
    fs::path dir = *root / fmt::format("dulo-{}", ::getpid());
    if (::mkdir(dir.c_str(), 0700) != 0) {
        // EEXIST means something with that name is already there; any other error ends the call.
        if (errno != EEXIST) return fail(Error::last_os());
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0) return fail(Error::last_os());
        // lstat does not follow a symbolic link, so a link, a plain file or another user's folder
        // in its place is refused with ENOTDIR.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fail(Error::os(ENOTDIR));
    }
    return dir;
}

bool holds_both_parameter_sets(const std::vector<PacketRef>& packets) {
    // Only the first four packets are examined, and one that yields stream headers is enough.
    const size_t n = std::min<size_t>(packets.size(), 4);
    for (size_t i = 0; i < n; ++i) {
        if (extract_stream_headers(packets[i]->data)) return true;
    }
    return false;
}

// The picture as a transport stream: every access unit stamped with its
// capture time in the clip window, the stored parameter sets in front of the
// first one when the stream does not carry its own.
Result<void> write_video(const fs::path& path, const MuxJob& job, const std::vector<int64_t>& times) {
    auto file = BufferedFile::create(path);
    if (!file) return fail(std::move(file.error()).context("could not create video temp"));
    Bytes first = job.packets.front()->data;
    if (!holds_both_parameter_sets(job.packets)) {
        // When headers are neither in the stream nor stored, the save fails with a hint to retry.
        if (!job.stream_headers) return fail("clip is waiting for video headers - try again in a second");
        // The stored headers go in front of the first access unit only.
        first.insert(first.begin(), job.stream_headers->begin(), job.stream_headers->end());
    }
    TransportStreamWriter stream([&file](std::span<const uint8_t> bytes) { return file->write(bytes); });
    for (size_t i = 0; i < job.packets.size(); ++i) {
        // times[i] is packet i's time in the clip window, so `times` must have at least as many
        // entries as there are packets.
        const Bytes& data = i == 0 ? first : job.packets[i]->data;
        if (auto r = stream.write_picture(data, times[i]); !r) {
            return fail(std::move(r.error()).context("writing video temp failed"));
        }
    }
    // The stream is finished before the file, so its last bytes are written before the file is
    // flushed.
    if (auto r = stream.finish(); !r) return fail(std::move(r.error()).context("writing video temp failed"));
    if (auto r = file->finish(); !r) return fail(std::move(r.error()).context("flushing video temp failed"));
    return {};
}

Result<void> write_packets(const fs::path& path, std::span<const uint8_t> bytes) {
    auto file = BufferedFile::create(path);
    if (!file) return fail(std::move(file.error()).context("could not create audio temp"));
    if (auto r = file->write(bytes); !r) return fail(std::move(r.error()).context("writing audio temp failed"));
    if (auto r = file->finish(); !r) return fail(std::move(r.error()).context("flushing audio temp failed"));
    return {};
}

std::string describe_exit(const ExitStatus& s) {
    // A signal takes precedence over the code; a negative code prints as its 32-bit hex value, so
    // -1 shows as 0xffffffff.
    if (s.signal != 0) return fmt::format("signal: {}", s.signal);
    if (s.code < 0) return fmt::format("exit code: {:#x}", static_cast<uint32_t>(s.code));
    return fmt::format("exit code: {}", s.code);
}

std::string trim_ascii_space(std::string s) {
    auto space = [](unsigned char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && space(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

void warn_when_lengths_disagree(const MuxJob& job, double fps) {
    const uint64_t frames = longest_track_frames(job.tracks).value_or(0);
    // The first track's rate converts the longest track's frames to seconds; with no tracks the
    // rate is 48000 and the audio lasts 0 s.
    const double rate = job.tracks.empty() ? 48000.0 : static_cast<double>(job.tracks.front().sample_rate);
    const double audio_secs = static_cast<double>(frames) / rate;
    // fps is clamped to 0.001 to avoid dividing by zero. For example, 600 pictures at 60 fps last
    // 10 s, so 10.06 s of audio warns because the gap exceeds 0.05 s.
    const double video_secs = static_cast<double>(job.packets.size()) / std::max(fps, 0.001);
    if (std::fabs(video_secs - audio_secs) > 0.05) {
        log::warn(kTarget, "clip lengths disagree: {} video frames at {:.3f} fps = {:.3f}s, but {:.3f}s of audio",
                  job.packets.size(), fps, video_secs, audio_secs);
    }
}

}  // namespace

Result<fs::path> mux_clip(MuxJob job) {
    if (job.packets.empty()) return fail("nothing buffered yet — capture may have just started");

    auto dir = make_temp_dir();
    if (!dir) return fail(std::move(dir.error()).context("could not create temp directory"));

    // Every track with sound, and the WAV it is written to when a stream
    // needs it encoded here.
    auto wav_path = [&dir](size_t k) { return *dir / fmt::format("track{}.wav", k); };
    std::vector<WrittenTrack> present;
    std::vector<const std::vector<float>*> samples_of_present;
    for (size_t k = 0; k < job.tracks.size(); ++k) {
        // Tracks without samples are left out of every stream, but k stays the index into
        // job.tracks, so WAV names and plan indices match it.
        if (job.tracks[k].samples.empty()) continue;
        present.push_back({wav_path(k), job.tracks[k].name, k});
        samples_of_present.push_back(&job.tracks[k].samples);
    }

    std::vector<std::string> names;
    for (const auto& w : present) names.push_back(w.name);
    std::vector<const std::vector<float>*> members;
    // The gain is computed from the samples of the mix members only; mix_set positions index
    // `present`.
    for (size_t p : mix_set(names)) members.push_back(samples_of_present[p]);
    const float gain = mix_gain(members);

    // Streams the recorder encoded already are copied; every other one is
    // encoded by its own ffmpeg, all at once, while this thread writes the
    // picture. The sound encoded while recording is mixed at unit gain, so a
    // mix that must be turned down is encoded here.
    std::vector<EncodedAudio> encoded;
    std::vector<Child> encoders;
    std::vector<bool> wav_written(job.tracks.size(), false);
    for (const auto& plan : audio_stream_plans(present, gain)) {
        const bool turned_down = plan.tracks.size() >= 2 && gain != 1.0f;
        if (job.encoded_sound && !turned_down) {
            // When no cut comes back, the stream falls through to being encoded here from WAVs.
            if (auto cut = job.encoded_sound(plan.tracks)) {
                // The file number follows `encoded`, so audio file numbers match the order of the
                // streams.
                const fs::path out = *dir / fmt::format("audio{}.aac", encoded.size());
                if (auto r = write_packets(out, cut->adts); !r) return fail(r.error());
                encoded.push_back({out, plan.name, cut->skip_frames});
                continue;
            }
        }
        for (size_t k : plan.tracks) {
            // A track that is in both the mix and its own stream is written only once.
            if (wav_written[k]) continue;
            if (auto r = write_wav(wav_path(k), job.tracks[k]); !r) {
                return fail(std::move(r.error()).context(fmt::format("writing wav for track {}", job.tracks[k].name)));
            }
            wav_written[k] = true;
        }
        const fs::path out = *dir / fmt::format("audio{}.m4a", encoded.size());
        Command cmd = command_for("ffmpeg");
        cmd.args = aac_encode_args(plan, out);
        // The encoders run concurrently and are collected only after the video has been written.
        auto child = Child::spawn(cmd);
        if (!child) return fail(std::move(child.error()).context("failed to run ffmpeg — is it on PATH?"));
        encoders.push_back(std::move(*child));
        encoded.push_back({out, plan.name});
    }

    if (job.encoded_sound) {
        log::info(kTarget, "{} of {} audio streams copied from the sound encoded while recording",
                  encoded.size() - encoders.size(), encoded.size());
    }

    const ClipWindow window = clip_window(job.packets, job.frame_rate);
    const fs::path video = *dir / "video.ts";
    if (auto r = write_video(video, job, window.picture_times); !r) return fail(r.error());

    for (auto& encoder : encoders) {
        auto out = encoder.collect();
        if (!out) return fail(std::move(out.error()).context("failed to run ffmpeg — is it on PATH?"));
        // The first failing encoder ends the save with its exit status and trimmed stderr, and the
        // temporary folder stays.
        if (!out->status.success()) {
            return failf("ffmpeg failed ({}): {}", describe_exit(out->status), trim_ascii_space(utf8_lossy(out->err)));
        }
    }

    // Absolute, so the output can never read as an option or a protocol.
    std::error_code ec;
    // When making the path absolute fails, the path is used as given; an error from creating the
    // parent folders does not stop the call.
    fs::path output = fs::absolute(job.output, ec);
    if (ec) output = job.output;
    fs::create_directories(output.parent_path(), ec);

    Command cmd = command_for("ffmpeg");
    cmd.args = mux_args(MuxArgsInput{video, encoded, output});

    // This check only warns, and the mux goes ahead either way.
    warn_when_lengths_disagree(job, window.fps);

    auto out = run_process(cmd);
    if (!out) return fail(std::move(out.error()).context("failed to run ffmpeg — is it on PATH?"));
    if (!out->status.success()) {
        return failf("ffmpeg failed ({}): {}", describe_exit(out->status), trim_ascii_space(utf8_lossy(out->err)));
    }
    // The written file must hold one video stream and one audio stream per encoded stream;
    // ffmpeg's stderr is passed along to the check.
    const MediaExpectation expected{.video_streams = 1, .audio_streams = encoded.size()};
    if (auto written = verify_written_media(output, expected, utf8_lossy(out->err)); !written) {
        return fail(std::move(written.error()));
    }
    // Errors while removing the folder are ignored, and the path returned is job.output as given,
    // not the absolute one.
    fs::remove_all(*dir, ec);
    return job.output;
}

}  // namespace brivet
