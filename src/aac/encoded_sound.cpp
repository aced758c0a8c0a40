#include "aac/encoded_sound.hpp"

#include <fmt/ranges.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "base/log.hpp"
#include "base/media_ticks.hpp"
#include "base/named_thread.hpp"

namespace brivet {

namespace {

constexpr const char* kTarget = "brivet::sound";
constexpr int64_t kRate = kAudioSampleRate;
// A quiet track is padded once another is this far ahead.
constexpr int64_t kQuietSlackFrames = 2 * kRate;
// The encoder hands out a packet about 2200 frames after its input covers it.
constexpr int64_t kEncoderDelayFrames = 4096;
// Sound may wait for its encoder up to the kept length and this much more:
// on a loaded machine a new ffmpeg can take tens of seconds to read at all.
constexpr size_t kBacklogMarginSecs = 30;
constexpr auto kArrivalGrace = std::chrono::milliseconds(400);
// A save waits for an encoder that lags behind the window as long as it makes
// progress: up to this long without a new packet, and this long in all.
constexpr auto kEncodeGrace = std::chrono::seconds(2);
constexpr auto kEncodeLimit = std::chrono::seconds(20);

}  // namespace

EncodedSound::EncodedSound(size_t track_count, uint32_t kept_secs, std::shared_ptr<const SoundReach> reach)
    : ring_packets_(static_cast<size_t>((int64_t{kept_secs} + 4) * kRate / kAacFrameSamples) + 2),
      kept_ticks_(int64_t{kept_secs} * kMediaTicksPerSecond),
      reach_(std::move(reach)),
      max_queued_bytes_((size_t{kept_secs} + kBacklogMarginSecs) * kRate * kAudioChannels * sizeof(float)),
      tracks_(track_count) {}

EncodedSound::~EncodedSound() {
    stopping_.store(true);
    wake();
    if (loop_.joinable()) loop_.join();
    for (auto& s : streams_) {
        if (s.encoder) s.encoder->stop();
    }
}

Result<void> EncodedSound::start(std::vector<std::vector<size_t>> streams, std::optional<int64_t> pictures_since) {
    std::lock_guard lock(mutex_);
    if (started_) return fail("the sound encoders already run");
    pictures_since_ = pictures_since;
    for (auto& members : streams) {
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        if (members.empty() || members.back() >= tracks_.size()) continue;
        if (std::any_of(streams_.begin(), streams_.end(), [&](const Stream& s) { return s.members == members; }))
            continue;
        auto encoder = AacStreamEncoder::start(ring_packets_);
        if (!encoder) {
            log::warn(kTarget, "sound of tracks {} will be encoded when saved: {:#}", fmt::join(members, ","),
                      encoder.error());
            continue;
        }
        Stream s;
        s.members = members;
        s.member_queues.resize(members.size());
        s.encoder.emplace(std::move(*encoder));
        for (size_t slot = 0; slot < members.size(); ++slot)
            tracks_[members[slot]].feeds.emplace_back(streams_.size(), slot);
        streams_.push_back(std::move(s));
    }
    // Without the thread nothing would move the sound: the encoders go too.
    auto give_up = [this](Error why) {
        for (auto& s : streams_) s.encoder->stop();
        streams_.clear();
        for (auto& t : tracks_) t.feeds.clear();
        return fail(std::move(why));
    };
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return give_up(Error::last_os().context("could not make the sound encoders' wake-up"));
    wake_fd_.reset(fd);
    try {
        loop_ = start_named_thread("aac-encode", [this] { run(); });
    } catch (const std::system_error& e) {
        return give_up(Error::os(e.code().value()).context("could not start the sound encoders' thread"));
    }
    started_ = true;
    return {};
}

void EncodedSound::on_packet(uint64_t index, std::span<const float> samples, uint64_t position) {
    if (index >= tracks_.size()) return;
    std::lock_guard lock(mutex_);
    Track& track = tracks_[index];
    if (!started_ || track.feeds.empty()) return;
    const auto pos = static_cast<int64_t>(position);
    if (!timelines_made_) {
        // A second of silence in front, and back to the first picture, so
        // that a clip whose picture starts before the first sound still finds
        // its start here.
        const int64_t origin = std::min(pos - kMediaTicksPerSecond, pictures_since_.value_or(pos));
        for (auto& t : tracks_) t.timeline.emplace(origin, kRate, kAudioChannels);
        timelines_made_ = true;
    }
    placed_.clear();
    track.timeline->place(samples, pos, placed_);
    deliver(index, placed_);
    const int64_t lead = track.timeline->frames();
    for (size_t t = 0; t < tracks_.size(); ++t) {
        if (t != index && !tracks_[t].feeds.empty() && tracks_[t].timeline->frames() < lead - kQuietSlackFrames) {
            pad_track(t, lead - kQuietSlackFrames);
        }
    }
    progress_.notify_all();
    wake();
}

void EncodedSound::deliver(size_t track, const std::vector<float>& placed) {
    if (placed.empty()) return;
    for (auto [stream, slot] : tracks_[track].feeds) {
        Stream& s = streams_[stream];
        if (s.failed) continue;
        auto& q = s.member_queues[slot];
        q.insert(q.end(), placed.begin(), placed.end());
        drain(s);
    }
}

void EncodedSound::drain(Stream& s) {
    if (s.restarting) return;
    size_t n = s.member_queues.front().size();
    for (const auto& q : s.member_queues) n = std::min(n, q.size());
    if (n == 0) return;
    if (s.member_queues.size() == 1) {
        s.encoder->queue(std::span<const float>(s.member_queues.front().data(), n));
    } else {
        // The mix at unit gain, summed in member order from -0.0 like the
        // save's own mix.
        summed_.assign(n, -0.0f);
        for (const auto& q : s.member_queues) {
            for (size_t i = 0; i < n; ++i) summed_[i] += q[i];
        }
        s.encoder->queue(summed_);
    }
    for (auto& q : s.member_queues) q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
    // The backlog is the one bound: on a busy machine the encoder may get no
    // time for a while and then catch up, so how long it took nothing does not
    // count. A long gap is padded at once, so more than the kept length (and
    // a margin) waiting means the sound it holds is too old to save anyway.
    if (s.encoder->queued_bytes() > max_queued_bytes_) restart_stream(s);
}

void EncodedSound::restart_stream(Stream& s) {
    const int64_t behind = s.encoder->frames_in() - s.encoder->packets().decoded_frames();
    // The new encoder takes the sound from where the old one was fed to.
    s.base_frame += s.encoder->frames_in();
    s.restarting = true;
    log::warn(kTarget,
              "the sound encoder of tracks {} fell {:.0f} s behind the recording: it starts again from now, and "
              "saves encode this sound from the recording until the new encoder holds their span",
              fmt::join(s.members, ","), static_cast<double>(behind) / static_cast<double>(kRate));
    wake();
}

void EncodedSound::replace_encoders(std::unique_lock<std::mutex>& lock) {
    for (size_t i = 0; i < streams_.size() && !stopping_.load(); ++i) {
        if (!streams_[i].restarting) continue;
        std::optional<AacStreamEncoder> old;
        old.swap(streams_[i].encoder);
        // Stopping a child and starting one take a while on a busy machine;
        // the capture threads keep placing sound meanwhile.
        lock.unlock();
        if (old) old->stop();
        auto fresh = AacStreamEncoder::start(ring_packets_);
        lock.lock();
        Stream& s = streams_[i];
        s.restarting = false;
        if (!fresh) {
            stop_stream(s, fresh.error());
            continue;
        }
        if (s.failed) {
            fresh->stop();
            continue;
        }
        s.encoder.emplace(std::move(*fresh));
        drain(s);
    }
}

void EncodedSound::pad_track(size_t track, int64_t frame) {
    std::vector<float> silence;
    tracks_[track].timeline->pad_to(frame, silence);
    deliver(track, silence);
}

void EncodedSound::stop_stream(Stream& s, const Error& why) {
    if (s.failed) return;
    s.failed = true;
    for (auto& q : s.member_queues) q.clear();
    log::warn(kTarget, "sound of tracks {} will be encoded when saved: {:#}", fmt::join(s.members, ","), why);
}

bool EncodedSound::caught_up(const Stream& s) const {
    if (s.restarting) return false;
    if (s.failed || !s.encoder) return true;
    return !s.encoder->has_queued() &&
           s.encoder->packets().decoded_frames() >= s.encoder->frames_in() - kEncoderDelayFrames;
}

void EncodedSound::keep_reach(Stream& s) {
    if (!reach_ || !timelines_made_) return;
    const SampleTimeline& clock = *tracks_[s.members.front()].timeline;
    const std::optional<int64_t> since = reach_->since(clock.time_at(clock.frames()), kept_ticks_);
    const int64_t frame = since ? clock.frame_at(*since) - s.base_frame : -1;
    // Nothing needed, or only before this encoder's first frame: nothing to
    // keep beyond the ring's capacity.
    s.encoder->keep_packets_from(frame < 0 ? std::numeric_limits<int64_t>::max() : frame);
}

std::optional<AacCut> EncodedSound::cut(std::vector<size_t> members, int64_t start, int64_t end) {
    std::sort(members.begin(), members.end());
    std::unique_lock lock(mutex_);
    if (!timelines_made_ || members.empty()) return std::nullopt;
    auto found = std::find_if(streams_.begin(), streams_.end(), [&](const Stream& s) { return s.members == members; });
    if (found == streams_.end() || found->failed) return std::nullopt;
    Stream& s = *found;
    auto gone = [&] { return s.failed || s.restarting; };

    const SampleTimeline& clock = *tracks_[members.front()].timeline;
    const int64_t first = clock.frame_at(start);
    const int64_t last = clock.frame_at(end);
    const int64_t needed = last + kEncoderDelayFrames;
    auto arrived = [&] {
        return std::all_of(members.begin(), members.end(),
                           [&](size_t m) { return tracks_[m].timeline->frames() >= needed; });
    };
    if (!progress_.wait_for(lock, kArrivalGrace, arrived)) {
        // What has not arrived by now is silence, as it is in the raw rings.
        for (size_t m : members) pad_track(m, needed);
        wake();
    }
    if (gone()) return std::nullopt;
    if (first < s.base_frame) {
        // A stream that started again after the window's start cannot hold it.
        log::warn(kTarget, "the kept sound of tracks {} starts {:.1f} s after the clip's start",
                  fmt::join(members, ","), static_cast<double>(s.base_frame - first) / static_cast<double>(kRate));
        return std::nullopt;
    }
    std::optional<AacCut> cut;
    auto ready = [&] {
        if (gone()) return true;
        cut = s.encoder->packets().cut(first - s.base_frame, last - s.base_frame);
        return cut.has_value();
    };
    auto encoded = [&] { return s.base_frame + s.encoder->packets().decoded_frames(); };
    // An encoder behind the window's end is waited for while it moves; one
    // past it that cannot cut has lost the window's start.
    const auto limit = std::chrono::steady_clock::now() + kEncodeLimit;
    // The stream may have stopped or started again while the sound was
    // awaited (its encoder is then gone); ready() sees that first.
    int64_t so_far = ready() ? 0 : encoded();
    while (!cut && !gone() && !progress_.wait_for(lock, kEncodeGrace, ready)) {
        const int64_t now_encoded = encoded();
        if (now_encoded == so_far || now_encoded > last + kAacFrameSamples ||
            std::chrono::steady_clock::now() >= limit) {
            break;
        }
        so_far = now_encoded;
    }
    if (gone()) return std::nullopt;
    if (!cut) {
        // Says which side the kept packets miss: the window's start (let go)
        // or its end (an encoder still behind).
        const AacPacketRing& ring = s.encoder->packets();
        auto secs = [](int64_t frames) { return static_cast<double>(frames) / static_cast<double>(kRate); };
        log::warn(kTarget,
                  "the kept sound of tracks {} does not cover the clip's {:.1f} s: it holds {:.1f} s from {:+.1f} s "
                  "of the clip's start, and {:.1f} s of sound wait for its encoder",
                  fmt::join(members, ","), secs(last - first),
                  secs(ring.decoded_frames() - ring.first_cuttable_frame()),
                  secs(s.base_frame + ring.first_cuttable_frame() - first),
                  secs(s.encoder->frames_in() - ring.decoded_frames()));
    }
    return cut;
}

bool EncodedSound::wait_caught_up(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return progress_.wait_for(lock, limit, [&] {
        return std::all_of(streams_.begin(), streams_.end(), [&](const Stream& s) { return caught_up(s); });
    });
}

void EncodedSound::wake() {
    if (!wake_fd_) return;
    const uint64_t one = 1;
    (void)!::write(wake_fd_.get(), &one, sizeof one);
}

void EncodedSound::run() {
    std::vector<pollfd> fds;
    std::vector<size_t> owners;  // the stream of fds[i], for i >= 1
    while (!stopping_.load()) {
        fds.assign(1, pollfd{wake_fd_.get(), POLLIN, 0});
        owners.assign(1, 0);
        {
            std::unique_lock lock(mutex_);
            replace_encoders(lock);
            for (size_t i = 0; i < streams_.size(); ++i) {
                Stream& s = streams_[i];
                if (!s.encoder || s.restarting) continue;
                if (s.failed) {
                    // Only this thread touches the pipes, so only it closes them.
                    s.encoder->stop();
                    s.encoder.reset();
                    continue;
                }
                fds.push_back({s.encoder->output_fd(), POLLIN, 0});
                owners.push_back(i);
                if (s.encoder->has_queued()) {
                    fds.push_back({s.encoder->input_fd(), POLLOUT, 0});
                    owners.push_back(i);
                }
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
            log::error(kTarget, "sound encoders stopped: {:#}", Error::last_os());
            std::lock_guard lock(mutex_);
            for (auto& s : streams_) stop_stream(s, Error("polling failed"));
            progress_.notify_all();
            return;
        }
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            (void)!::read(wake_fd_.get(), &count, sizeof count);
        }
        std::lock_guard lock(mutex_);
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Stream& s = streams_[owners[i]];
            if (s.failed || s.restarting || !s.encoder) continue;
            if (fds[i].events == POLLIN) keep_reach(s);
            auto r = fds[i].events == POLLIN ? s.encoder->read_some() : s.encoder->write_some();
            if (!r) stop_stream(s, r.error());
        }
        progress_.notify_all();
    }
}

}  // namespace brivet
