/*
 * Builds the pipeline in a fixed order: the primary monitor, an encoder at the output size, screen
 * capture into the frame slot, the audio tracks and kept sound, and last the pacer thread. Any
 * failure before the pacer returns the error, and the partly built Pipeline is destroyed on the
 * way out. recorder_handle copies the shared pieces out for the rest of the program.
 */
#include "pipeline/capture_pipeline.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "capture/audio/audio_fan_out.hpp"
#include "capture/audio/process_lookup.hpp"
#include "pipeline/pacer.hpp"
#include "pipeline/sound_until_capture_end.hpp"
#include "platform/media_clock.hpp"
#include "save/clip_naming.hpp"
#include "save/kept_sound.hpp"

namespace brivet {

// pacer_stop is the atomic the pacer thread was given; the joinable check covers a pipeline that
// failed before spawn_pacer ran.
Pipeline::~Pipeline() {
    pacer_stop->store(true);
    if (pacer.joinable()) pacer.join();
    screen_capture.reset();
    captures.clear();
}

platform::ScreenSize output_size(const Config& config, platform::ScreenSize monitor) {
    const std::uint32_t w = config.width.value_or(monitor.width);
    const std::uint32_t h = config.height.value_or(monitor.height);
    // Clearing the low bit rounds down to even: a 1921x1081 monitor encodes at 1920x1080.
    return {w & ~1u, h & ~1u};
}

Result<std::vector<TrackSpec>> track_specs(const Config& config, platform::ProcessTable& processes) {
    std::vector<TrackSpec> specs;
    for (const auto& app : config.audio_apps) {
        // An error aborts every spec, an empty answer skips the application with a log line, and a
        // pid adds a process_tree track.
        auto pid = find_root_pid(app.exe, processes);
        if (!pid) return fail(std::move(pid.error()));
        if (!*pid) {
            log::info("brivet::pipeline", "{} ({}) not running; no track", app.name, app.exe);
            continue;
        }
        specs.push_back({app.name, AudioTarget::process_tree, **pid});
    }
    // Desktop and Mic target no process, so their pid is 0.
    if (config.capture_desktop_audio) specs.push_back({"Desktop", AudioTarget::desktop, 0});
    if (config.capture_microphone) specs.push_back({"Mic", AudioTarget::microphone, 0});
    return specs;
}

Result<std::unique_ptr<Pipeline>> start_pipeline(Config config, const CaptureDevices& devices) {
    auto p = std::make_unique<Pipeline>();
    auto monitor = devices.screen->primary_monitor();
    if (!monitor) return fail(std::move(monitor.error()).context("could not find the primary monitor"));
    // A zero-size monitor is refused before any encoder is opened.
    if (monitor->width == 0 || monitor->height == 0) return fail("capture item has no size");
    const platform::ScreenSize out = output_size(config, *monitor);
    log::info("brivet::pipeline", "capture {}x{}, encoding {}x{} @ {}fps", monitor->width, monitor->height, out.width,
              out.height, config.fps);

    auto encoder = devices.open_encoder(
        EncoderSettings{out.width, out.height, config.fps, config.qp, config.keyframe_interval_secs});
    if (!encoder) return fail(std::move(encoder.error()));
    p->encoder_label = encoder_label(**encoder);
    p->encoder_on_cpu = (*encoder)->runs_on_cpu();
    auto shared_encoder = std::make_shared<SharedEncoder>(std::move(*encoder));
    p->frame_slot = std::make_shared<FrameSlot>(shared_encoder, out.width, out.height);

    // Taken before the screen capture starts; start_kept_sound receives it as the time sound is
    // kept from.
    const int64_t pictures_since = platform::media_now();
    auto capture = devices.screen->start(p->frame_slot, config.fps);
    if (!capture) return fail(std::move(capture.error()).context("could not start screen capture"));
    p->screen_capture = std::move(*capture);

    auto specs = track_specs(config, *devices.processes);
    if (!specs) return fail(std::move(specs.error()));
    p->buffer = std::make_shared<SharedReplayBuffer>(make_replay_buffer(config.buffer_secs, config.fps));
    // The sound reaches as far back as the oldest picture a clip can hold,
    // and stops when the pictures do.
    const uint32_t kept_secs = longest_buffered_secs(config.buffer_secs, config.keyframe_interval_secs);
    // Rings and sound are sized for every spec, even if a track fails below; tracks keeps each
    // spec's index, so with Game, Desktop and Mic where Desktop fails, tracks is {Game, 0}, {Mic,
    // 2}.
    p->rings = make_audio_rings(*specs, kept_secs, p->buffer->sound_reach());
    p->sound = std::make_shared<EncodedSound>(specs->size(), kept_secs, p->buffer->sound_reach());
    auto sink = std::make_shared<SoundUntilCaptureEnd>(
        std::make_shared<AudioFanOut>(std::vector<std::shared_ptr<AudioSink>>{p->rings, p->sound}),
        p->frame_slot->capture_end);
    for (std::size_t i = 0; i < specs->size(); ++i) {
        const TrackSpec& spec = (*specs)[i];
        auto handle = start_audio_track(i, spec.name, spec.kind, spec.pid, sink, devices.audio);
        // A track that will not start is logged and skipped; the pipeline starts without it.
        if (!handle) {
            log::warn("brivet::pipeline", "audio track {} unavailable: {:#}", spec.name, handle.error());
            continue;
        }
        p->captures.push_back(std::move(*handle));
        p->tracks.push_back({spec.name, i});
    }
    start_kept_sound(p->sound, p->tracks, pictures_since);

    // The pacer starts last, once the frame slot, buffer and counters it is given all exist.
    auto pacer = spawn_pacer({p->frame_slot, p->buffer, p->pacer_stop, p->encode_failure, p->pacer_counts}, config.fps);
    if (!pacer) return fail(std::move(pacer.error()));
    p->pacer = std::move(*pacer);
    // settings is stored only when every step has succeeded.
    p->settings = std::move(config);
    return p;
}

Recorder recorder_handle(const Pipeline& p) {
    Recorder r;
    r.tracks = p.tracks;
    // Same fallback as start-up uses when no clip folder is configured.
    r.clip_dir = p.settings.clip_dir ? *p.settings.clip_dir : default_clip_dir();
    r.clip_name_template = p.settings.clip_name_template;
    r.encoder = p.encoder_label;
    r.encoder_on_cpu = p.encoder_on_cpu;
    r.buffer = p.buffer;
    r.rings = p.rings;
    r.sound = p.sound;
    r.fps = p.settings.fps;
    r.encode_failure = p.encode_failure;
    // Without a frame slot, capture_end and paused keep the Recorder's own defaults.
    if (p.frame_slot) {
        r.capture_end = p.frame_slot->capture_end;
        r.paused = p.frame_slot->paused;
    }
    return r;
}

}  // namespace brivet
