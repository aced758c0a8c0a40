/*
 * Transcribes a clip on this machine. transcribe_clip loads the Whisper settings, installs once if
 * they are not ready, extracts the clip's sound into a temporary folder with ffmpeg, runs Whisper
 * on it, reads the text file Whisper writes, joins its words with join_words and stores a
 * non-empty result in the clip's user metadata. Each failure is answered as a single line of text.
 */
#include "edit/transcribe.hpp"

#include <unistd.h>

#include <chrono>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "base/unicode_text.hpp"
#include "edit/media_path.hpp"
#include "edit/tool_text.hpp"
#include "library/user_meta.hpp"

namespace brivet::edit {
namespace fs = std::filesystem;
namespace {

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

// Example: " hello\n\n world " gives "hello world".
std::string join_words(std::string_view text) {
    std::string out;
    bool in_word = false;
    while (!text.empty()) {
        // Only a well-formed white-space character parts words; a byte that
        // starts no well-formed sequence is kept as text.
        const auto c = decode_utf8_char(text);
        // A byte that starts no valid sequence advances by one and is copied as text.
        const std::size_t len = c ? c->len : 1;
        if (c && is_unicode_space(c->cp)) {
            in_word = false;
        } else {
            // A space is added only between words, so there is none at the start or end.
            if (!in_word && !out.empty()) out.push_back(' ');
            in_word = true;
            out.append(text.substr(0, len));
        }
        text.remove_prefix(len);
    }
    return out;
}

std::expected<std::string, std::string> transcribe_clip(const fs::path& clip, const TranscribeServices& svc) {
    auto setup = svc.settings.load();
    if (!setup) return failure(setup.error().chained());
    if (!transcription_ready(*setup)) {
        // Installation is tried once, after which the settings are reloaded; if they are still not
        // ready, the fixed message below is the answer.
        if (auto installed = svc.install(); !installed) return failure(installed.error().chained());
        setup = svc.settings.load();
        if (!setup) return failure(setup.error().chained());
    }
    if (!transcription_ready(*setup)) {
        return failure("Local transcription is not set up. Try Settings, Audio transcription, Repair local files.");
    }

    // A fresh private folder per run (mkdtemp), removed with its contents
    // whatever the outcome.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The process id and the current milliseconds go into the name prefix; a clock before the
    // epoch gives 0.
    auto folder = TempDir::create(fmt::format("dulo-whisper-{}-{}-", ::getpid(), ms < 0 ? 0 : ms));
    if (!folder) return failure(os_text(folder.error()));
    const fs::path wav = folder->path() / "audio.wav";
    const fs::path transcript_base = folder->path() / "transcript";

    auto input = media_input(clip);
    if (!input) return failure(fmt::format("ffmpeg audio extract failed: {}", input.error().outermost()));
    Command extract = command_for("ffmpeg");
    // -vn drops the video; -ac 1 and -ar 16000 write the mono 16 kHz WAV that Whisper reads.
    extract.args = {"-y", "-loglevel", "error", "-i", input->string(), "-vn", "-ac", "1", "-ar", "16000", wav.string()};
    auto extracted = run_process(extract);
    if (!extracted) return failure(fmt::format("failed to run ffmpeg: {}", os_text(extracted.error())));
    if (!extracted->status.success()) {
        return failure(fmt::format("ffmpeg audio extract failed: {}", tool_message(extracted->err)));
    }

    Command whisper = command_for(trimmed(setup->whisper_bin));
    whisper.args = {"-m",  trimmed(setup->model_path), "-f", wav.string(), "-otxt", "-nt",
                    "-of", transcript_base.string()};
    // The user's extra arguments come after the fixed ones.
    whisper.arg_list(setup->extra_args.begin(), setup->extra_args.end());
    auto ran = run_process(whisper);
    if (!ran) return failure(fmt::format("failed to run Whisper: {}", os_text(ran.error())));
    if (!ran->status.success()) {
        std::string err = tool_message(ran->err);
        // Whisper can fail without error output, so a hint is put in its place.
        if (err.empty()) err = "no output. Try Repair local files in Settings.";
        return failure(fmt::format("Whisper failed: {}", err));
    }

    // Read from the name the -of base and the .txt suffix give.
    auto text = read_file(folder->path() / "transcript.txt");
    if (!text) return failure(fmt::format("Whisper finished but transcript was not found: {}", os_text(text.error())));
    if (!is_valid_utf8(*text)) {
        return failure("Whisper finished but transcript was not found: stream did not contain valid UTF-8");
    }
    std::string joined = join_words(*text);
    // An empty transcript is answered but not stored in the metadata.
    if (!joined.empty()) {
        UserMeta meta = read_user_meta(clip);
        meta.transcript = joined;
        (void)write_user_meta(clip, meta);  // the transcript is answered even when it cannot be kept
    }
    return joined;
}

}  // namespace brivet::edit
