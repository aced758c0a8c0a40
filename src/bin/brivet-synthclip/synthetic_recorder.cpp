/*
 * Builds a recorder around synthetic sources. start opens the encoder and fills the Recorder's
 * buffer, audio rings and kept sound. It then starts the synthetic screen feeding a frame slot,
 * one pump thread per track, and a pacer thread that encodes from the slot into the buffer. The
 * threads reach the object through a raw pointer and poll stop_, so stop, which the destructor
 * also runs, joins them all before the encoder is closed.
 */
#include "bin/brivet-synthclip/synthetic_recorder.hpp"

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/pacer_interval.hpp"
#include "encode/open_encoder.hpp"
#include "platform/fake/synthetic_audio.hpp"
#include "platform/fake/synthetic_screen.hpp"
#include "platform/media_clock.hpp"
#include "save/kept_sound.hpp"

namespace brivet {

Result<std::unique_ptr<SyntheticRecorder>> SyntheticRecorder::start(const SyntheticRecorderOptions& o) {
    std::unique_ptr<SyntheticRecorder> self(new SyntheticRecorder());
    auto enc = open_encoder(o.encoder);
    if (!enc) return fail(enc.error());

    Recorder& r = self->recorder_;
    r.clip_dir = o.clip_dir;
    r.clip_name_template = o.clip_name_template;
    r.encoder = (*enc)->label();
    r.encoder_on_cpu = (*enc)->runs_on_cpu();
    r.fps = o.encoder.fps;
    r.buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(o.buffer_secs, o.encoder.fps));

    self->encoder_ = std::make_shared<SharedEncoder>(std::move(*enc));
    self->slot_ = std::make_shared<FrameSlot>(self->encoder_, o.encoder.width, o.encoder.height);
    platform::SyntheticScreenSource screen(o.encoder.width, o.encoder.height);
    // Read just before the screen source starts and handed to start_kept_sound.
    const int64_t pictures_since = platform::media_now();
    auto capture = screen.start(self->slot_, o.encoder.fps);
    if (!capture) return fail(capture.error());
    self->capture_ = std::move(*capture);

    std::vector<TrackSpec> specs;
    for (const auto& name : o.tracks) {
        // Only the name "Mic" selects the microphone; every other name records the desktop.
        specs.push_back({name, name == "Mic" ? AudioTarget::microphone : AudioTarget::desktop, 0});
    }
    // The rings and the kept sound are sized from this value, not from buffer_secs directly.
    const uint32_t kept_secs = longest_buffered_secs(o.buffer_secs, o.encoder.keyframe_interval_secs);
    r.rings = make_audio_rings(specs, kept_secs);
    for (size_t i = 0; i < specs.size(); ++i) r.tracks.push_back({specs[i].name, i});
    // The sound is kept as AAC while recording, as the program does.
    r.sound = std::make_shared<EncodedSound>(specs.size(), kept_secs);
    start_kept_sound(r.sound, r.tracks, pictures_since);
    platform::SyntheticAudioSource sound(
        {{platform::AudioTarget::desktop, 440.0}, {platform::AudioTarget::microphone, 660.0}});
    for (size_t i = 0; i < specs.size(); ++i) {
        auto stream = sound.open(specs[i].kind, 0);
        if (!stream) return fail(stream.error());
        self->pumps_.push_back(
            start_named_thread(fmt::format("synth-sound-{}", i),
                               [raw = self.get(), i, s = std::shared_ptr<platform::AudioStream>(std::move(*stream))] {
                                   // Waits up to 100 ms for sound, then drains every ready packet;
                                   // an empty inner packet ends the drain early. Samples are
                                   // interleaved at two floats per frame and go to the rings and,
                                   // when present, to the kept sound at the same position.
                                   while (!raw->stop_.load()) {
                                       s->wait(std::chrono::milliseconds(100));
                                       while (auto p = s->next_packet()) {
                                           if (!*p) break;
                                           const auto& pk = **p;
                                           const std::span<const float> samples(pk.samples, std::size_t{pk.frames} * 2);
                                           const auto position = static_cast<uint64_t>(pk.position);
                                           raw->recorder_.rings->on_packet(i, samples, position);
                                           if (raw->recorder_.sound)
                                               raw->recorder_.sound->on_packet(i, samples, position);
                                       }
                                   }
                               }));
    }
    self->pacer_ = start_named_thread("synth-pacer", [raw = self.get()] { raw->encode_loop(); });
    return self;
}

// Constant rate: one encode of the newest picture per interval; late ticks
// are not made up.
void SyntheticRecorder::encode_loop() {
    PacerTicks ticks(recorder_.fps);
    while (!stop_.load()) {
        missed_ += ticks.wait();
        // Ticks before the first picture arrives encode nothing and are not counted.
        if (slot_->frames.load() == 0) continue;
        Result<std::optional<Packet>> out =
            slot_->encode_latest([](const VideoFrame& picture) { return picture.time; });
        ++ticks_;
        // A failed encode is logged, reported through encode_failure and ends only this loop; the
        // pumps keep feeding sound until stop.
        if (!out) {
            log::error("brivet::pipeline", "encode failed: {:#}", out.error());
            recorder_.encode_failure->set(out.error());
            return;
        }
        // A tick that produced no packet counts as attempted but pushes nothing.
        if (!*out) continue;
        recorder_.buffer->push(std::move(**out));
        ++packets_;
    }
}

EncodeLoopStats SyntheticRecorder::stats() const { return {ticks_.load(), packets_.load(), missed_.load()}; }

void SyntheticRecorder::stop() {
    // Repeat calls, such as stop followed by the destructor, do nothing.
    if (stopped_) return;
    stopped_ = true;
    stop_.store(true);
    // The pacer is joined first, so no encode runs while the slot and encoder are torn down.
    if (pacer_.joinable()) pacer_.join();
    for (auto& t : pumps_) t.join();
    capture_.reset();
    // A start that failed while choosing the encoder has none to close.
    if (!encoder_) return;
    encoder_->close();
}

SyntheticRecorder::~SyntheticRecorder() { stop(); }

}  // namespace brivet
