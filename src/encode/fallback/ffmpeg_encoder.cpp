/*
 * Runs ffmpeg as a child encoder. open_ffmpeg_encoder keeps the preferred candidates ffmpeg lists,
 * runs their trial encodes and starts the first that passes. Pictures go to ffmpeg's stdin through
 * a PictureWriter. A detached "encode-read" thread splits ffmpeg's stdout into access units and
 * sends them over a channel. encode_frame pairs each unit it receives with the oldest queued pts,
 * which relies on the "-bf 0" argument keeping output in input order.
 */
#include "encode/fallback/ffmpeg_encoder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/utf8_lossy.hpp"
#include "encode/fallback/encoder_candidates.hpp"
#include "encode/fallback/encoder_trials.hpp"
#include "encode/fallback/nal_units.hpp"

namespace brivet {

namespace {

constexpr const char* kTarget = "brivet::encode::fallback";
// 1 MiB, the size requested for ffmpeg's input pipe.
constexpr int kEncoderPipeBytes = 1 << 20;

Result<std::unique_ptr<FfmpegEncoder>> start_candidate(const EncoderCandidate& c, const EncoderSettings& s) {
    Command cmd = encoder_command();
    cmd.args = encoding_args(c, s, stream_output_args());
    // stdin carries the raw pictures and stdout the stream; ffmpeg's stderr is discarded.
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::pipe, Stdio::pipe, Stdio::null});
    if (!child) return fail(std::move(child.error()).context("could not start ffmpeg"));
    UniqueFd in = child->take_stdin();
    if (!in) return fail("ffmpeg stdin unavailable");
    UniqueFd out = child->take_stdout();
    if (!out) return fail("ffmpeg stdout unavailable");
    grow_pipe(in.get(), kEncoderPipeBytes);
    auto writer = PictureWriter::start(std::move(in));
    if (!writer) return fail(writer.error());

    auto [sender, receiver] = make_channel<EncodedUnit>();
    try {
        // The thread owns the read end and the sender, so the encoder object keeps only the
        // receiver.
        start_named_thread("encode-read", [pipe = std::move(out), tx = std::move(sender)]() mutable {
            read_encoder_output(std::move(pipe), std::move(tx));
        }).detach();
    } catch (const std::system_error& e) {
        return fail(Error::os(e.code().value()).context("could not spawn the encoder reader"));
    }
    return std::make_unique<FfmpegEncoder>(std::move(*child), std::move(*writer), std::move(receiver), c, s);
}

}  // namespace

FfmpegEncoder::FfmpegEncoder(Child child, std::unique_ptr<PictureWriter> input, Receiver<EncodedUnit> output,
                             const EncoderCandidate& candidate, EncoderSettings settings)
    : child_(std::move(child)),
      input_(std::move(input)),
      output_(std::move(output)),
      label_(candidate.label),
      software_(candidate.software),
      settings_(settings) {}

FfmpegEncoder::~FfmpegEncoder() {
    // The input is closed before the wait so ffmpeg reaches the end of its input; waiting with it
    // still open could block.
    input_.reset();  // writes what waits, then closes ffmpeg's input
    (void)child_.wait();
}

Result<std::optional<Packet>> FfmpegEncoder::encode_frame(const VideoFrame& frame, int64_t pts) {
    // A picture whose buffer is shorter than its stated size is refused; extra bytes beyond
    // byte_size are not sent.
    if (frame.width != settings_.width || frame.height != settings_.height || frame.bytes.size() < frame.byte_size()) {
        return failf("picture of {}x{} does not match the encoder's {}x{}", frame.width, frame.height, settings_.width,
                     settings_.height);
    }
    // The three planes are packed one after the other: one piece per picture.
    if (auto w = input_->submit(std::span<const uint8_t>(frame.bytes.data(), frame.byte_size())); !w) {
        return fail(std::move(w.error()).context("ffmpeg stopped accepting frames"));
    }
    // The pts is queued before receiving, so a unit that arrives now can take this picture's stamp
    // when it is the oldest.
    pts_queue_.push_back(pts);

    // Once the end marker has been seen, every later call fails.
    if (ended_) return fail("the encoder process exited");
    auto unit = output_.try_recv();
    // No unit ready yet is not an error, and at most one unit is taken per call.
    if (!unit) return std::optional<Packet>{};
    if (unit->end) {
        ended_ = true;
        return fail("the encoder process exited");
    }
    // With pictures stamped 10, 20 and 30 submitted, the first unit received takes 10 and the next
    // takes 20.
    const int64_t unit_pts = pts_queue_.front();
    pts_queue_.pop_front();
    return std::optional<Packet>{Packet{std::move(unit->data), unit_pts, unit->keyframe}};
}

void read_encoder_output(UniqueFd pipe, Sender<EncodedUnit> sender) {
    AccessUnitSplitter splitter;
    std::vector<uint8_t> buf(65536);
    auto emit = [&](Bytes unit, bool key) { return sender.send(EncodedUnit{std::move(unit), key, false}); };
    for (;;) {
        ssize_t n = ::read(pipe.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the stream and lead to the end marker.
        if (n <= 0) break;
        // When feed returns false the thread returns without sending the end marker.
        if (!splitter.feed(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), emit)) return;
    }
    // What is still pending is not a finished unit: the stream ended mid-way.
    sender.send(EncodedUnit{{}, false, true});
}

Result<std::unique_ptr<FfmpegEncoder>> open_ffmpeg_encoder(const EncoderSettings& settings, TrialLimits limits) {
    auto probe = run_process(command_for("ffmpeg").arg("-hide_banner").arg("-encoders"));
    if (!probe) return fail("ffmpeg reported no encoders — is ffmpeg on PATH?");
    const auto listed = parse_encoder_list(utf8_lossy(probe->out));
    if (listed.empty()) return fail("ffmpeg reported no encoders — is ffmpeg on PATH?");

    std::vector<EncoderCandidate> candidates;
    for (const auto& c : encoder_candidates()) {
        // The candidates keep encoder_candidates' order of preference, filtered to those ffmpeg
        // listed.
        if (std::find(listed.begin(), listed.end(), c.name) != listed.end()) candidates.push_back(c);
    }
    auto trials = trial_encodes(candidates, settings, limits);
    std::string last_attempt;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const EncoderCandidate& c = candidates[i];
        // Undecided: a candidate before it passed its trial but did not start.
        Result<void> trial = trials[i] ? std::move(*trials[i]) : trial_encode(c, settings, limits);
        auto enc = trial ? start_candidate(c, settings) : Result<std::unique_ptr<FfmpegEncoder>>(fail(trial.error()));
        if (enc) {
            log::info(kTarget, "encoding with {} ({})", c.name, c.label);
            return enc;
        }
        log::debug(kTarget, "{} unusable: {:#}", c.name, enc.error());
        last_attempt = fmt::format("{}: {:#}", c.name, enc.error());
    }
    // When ffmpeg lists none of the candidates, last_attempt stays empty.
    return failf("no usable H.264 encoder. Last attempt — {}", last_attempt);
}

}  // namespace brivet
