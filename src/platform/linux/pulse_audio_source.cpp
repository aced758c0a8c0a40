/*
 * Records sound from a PulseAudio server and hands it to a reading thread as timed float packets.
 * A desktop or microphone target opens one record stream on the server's default monitor or source
 * and waits until it records. An application target follows sink-input events and opens a monitor
 * stream for each playback stream whose process id is the target's, or for process_tree one of its
 * descendants. Stream callbacks run on the server's event thread under the loop lock and feed an
 * AudioStreamMixer. Its drained output is copied into a mutex-guarded queue that wait and
 * next_packet consume.
 */
#include "platform/linux/pulse_audio_source.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/linux/audio_stream_mixer.hpp"
#include "platform/linux/pulse_connection.hpp"
#include "platform/media_clock.hpp"

namespace brivet::platform {
namespace {

// Bytes per interleaved frame; peeked byte counts are divided by it, so a trailing partial frame
// is not counted.
constexpr std::size_t kFrameBytes = sizeof(float) * kAudioChannels;
// Sound queued for a reader that does not keep up is cut beyond this (2 s).
constexpr std::size_t kMaxQueuedFrames = kAudioSampleRate * 2;

// Read_available also uses this spec to turn readable bytes into microseconds, so it must match
// the layout kFrameBytes assumes.
const pa_sample_spec kSampleSpec = {PA_SAMPLE_FLOAT32LE, kAudioSampleRate, kAudioChannels};

// Owns its samples, so the AudioPacket that next_packet hands out can point into the copy held in
// current_.
struct OwnedPacket {
    std::vector<float> samples;
    std::int64_t position = 0;
    bool discontinuity = false;
};

// Follows parent links from `pid` up to `root` through a map of the snapshot. With {10→5, 5→1},
// is_descendant(10, 5) sees 10, then 5, and returns true. A pid missing from the table gives
// false. The walk also stops at pid 0 or 1, so a root of 1 matches any chain that reaches init.
bool is_descendant(std::uint32_t pid, std::uint32_t root, const std::vector<ProcessEntry>& table) {
    std::map<std::uint32_t, std::uint32_t> parent;
    for (const auto& e : table) parent[e.pid] = e.parent_pid;
    // Bounded walk: pid reuse can make the parent links loop.
    for (std::size_t steps = 0; steps < table.size() + 1 && pid > 1; ++steps) {
        if (pid == root) return true;
        auto it = parent.find(pid);
        if (it == parent.end()) return false;
        pid = it->second;
    }
    return pid == root;
}

class PulseCapture;

// One record stream of the server, feeding the capture's mixer.
struct Substream {
    // Back pointer for the static callbacks, whose userdata is the Substream and not the capture.
    PulseCapture* owner = nullptr;
    // Key in substreams_ and in the mixer, taken from next_id_, so it is distinct within one
    // capture.
    std::uint32_t id = 0;
    pa_stream* stream = nullptr;
    // Set by the overflow callback and consumed by read_available, which turns it into a
    // discontinuity on the next packet.
    bool overflowed = false;
};

class PulseCapture : public AudioStream {
public:
    // `processes` may be null; process_tree then matches only the exact pid.
    PulseCapture(AudioTarget target, std::uint32_t pid, std::shared_ptr<ProcessTable> processes)
        : target_(target), pid_(pid), processes_(std::move(processes)) {}

    // stopping_ is set under the lock before the streams close, so state callbacks fired by
    // disconnecting do not retire anything. The subscription callback is cleared first so no new
    // stream is opened. The connection is reset only after the lock's scope has ended.
    ~PulseCapture() override {
        if (conn_) {
            pulse::Connection::Lock lock(*conn_);
            stopping_ = true;
            pa_context_set_subscribe_callback(conn_->context(), nullptr, nullptr);
            for (auto& [id, sub] : substreams_) close_substream(*sub);
            substreams_.clear();
        }
        conn_.reset();
    }

    // For an application the callback is installed before subscribing, so no event falls between
    // subscribing and listing. Each wait_for blocks until signal_success or on_sink_input's
    // end-of-list signal. Success does not mean any stream matched.
    Result<void> start() {
        auto conn = pulse::Connection::open("Brivet");
        if (!conn) return fail(conn.error());
        conn_ = std::move(*conn);
        pulse::Connection::Lock lock(*conn_);
        if (target_ == AudioTarget::desktop || target_ == AudioTarget::microphone) {
            const char* device = target_ == AudioTarget::desktop ? "@DEFAULT_MONITOR@" : "@DEFAULT_SOURCE@";
            auto sub = open_substream(device);
            if (!sub) {
                return fail(std::move(sub.error())
                                .context(target_ == AudioTarget::desktop ? "could not record the desktop sound"
                                                                         : "could not record the microphone"));
            }
            return {};
        }
        // An application: follow its playback streams as they come and go.
        pa_context_set_subscribe_callback(conn_->context(), &PulseCapture::on_subscription, this);
        conn_->wait_for(
            pa_context_subscribe(conn_->context(), PA_SUBSCRIPTION_MASK_SINK_INPUT, &signal_success, conn_->loop()));
        conn_->wait_for(pa_context_get_sink_input_info_list(conn_->context(), &PulseCapture::on_sink_input, this));
        return {};
    }

    // True once a packet is queued within `timeout`, false if the time runs out first.
    bool wait(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(queue_mutex_);
        return queue_ready_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
    }

    // An empty optional means nothing is queued. The returned samples point into current_ and stay
    // valid only until the next call replaces it.
    Result<std::optional<AudioPacket>> next_packet() override {
        std::lock_guard lock(queue_mutex_);
        if (queue_.empty()) return std::optional<AudioPacket>();
        current_ = std::move(queue_.front());
        queue_.pop_front();
        queued_frames_ -= current_.samples.size() / kAudioChannels;
        AudioPacket p;
        p.samples = current_.samples.data();
        p.frames = static_cast<std::uint32_t>(current_.samples.size() / kAudioChannels);
        p.position = current_.position;
        p.discontinuity = current_.discontinuity;
        return std::optional<AudioPacket>(p);
    }

private:
    // --- on the event thread, loop lock held ---

    static void signal_success(pa_context*, int, void* loop) {
        // The loop comes as userdata; the signal wakes the caller blocked in wait_for.
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // A record stream on `device`, or on the one application stream
    // `sink_input` when that is valid: connected, not yet ready.
    Result<std::unique_ptr<Substream>> connect_substream(const char* device, std::uint32_t sink_input) {
        // Each callback gets the heap Substream as userdata, so its address stays fixed when the
        // unique_ptr moves into substreams_.
        auto sub = std::make_unique<Substream>();
        sub->owner = this;
        sub->id = next_id_++;
        sub->stream = pa_stream_new(conn_->context(), "Brivet capture", &kSampleSpec, nullptr);
        if (!sub->stream) return fail(conn_->last_error());
        if (sink_input != PA_INVALID_INDEX && pa_stream_set_monitor_stream(sub->stream, sink_input) < 0) {
            auto err = Error(conn_->last_error());
            close_substream(*sub);
            return fail(std::move(err));
        }
        pa_stream_set_state_callback(sub->stream, &PulseCapture::on_stream_state, sub.get());
        pa_stream_set_read_callback(sub->stream, &PulseCapture::on_read, sub.get());
        pa_stream_set_overflow_callback(sub->stream, &PulseCapture::on_overflow, sub.get());
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // Asks for fragments of 10,000 µs. The timing flags keep the latency figure that
        // read_available reads up to date.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &kSampleSpec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(sub->stream, device, &attr, flags) < 0) {
            auto err = Error(conn_->last_error());
            close_substream(*sub);
            return fail(std::move(err));
        }
        return sub;
    }

    // A device's stream, waited for until it records (from outside the
    // event thread).
    Result<Substream*> open_substream(const char* device) {
        // The caller must hold the loop lock; pa_threaded_mainloop_wait releases it while waiting,
        // and on_stream_state's signal wakes the loop. The substream is stored only once ready, so
        // on_stream_state ignores it during this wait.
        auto sub = connect_substream(device, PA_INVALID_INDEX);
        if (!sub) return fail(std::move(sub.error()));
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state((*sub)->stream);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) {
                auto err = Error(conn_->last_error());
                close_substream(**sub);
                return fail(std::move(err));
            }
            pa_threaded_mainloop_wait(conn_->loop());
        }
        Substream* raw = sub->get();
        substreams_[raw->id] = std::move(*sub);
        return raw;
    }

    // Callbacks are cleared before disconnecting so the server cannot call back into a closing
    // substream. A null stream makes a second call do nothing.
    void close_substream(Substream& sub) {
        if (!sub.stream) return;
        pa_stream_set_state_callback(sub.stream, nullptr, nullptr);
        pa_stream_set_read_callback(sub.stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(sub.stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(sub.stream))) pa_stream_disconnect(sub.stream);
        pa_stream_unref(sub.stream);
        sub.stream = nullptr;
    }

    // The substream is gone (the monitored application stream ended, or
    // the server dropped it): stop waiting for it.
    void retire_substream(std::uint32_t id) {
        // Monitored_ entries that point at this id are erased as well, so a later REMOVE event for
        // the same sink input finds nothing. The mixer is drained at once because the remaining
        // substreams may now be mixable.
        auto it = substreams_.find(id);
        if (it == substreams_.end()) return;
        close_substream(*it->second);
        for (auto m = monitored_.begin(); m != monitored_.end();) {
            m = m->second == id ? monitored_.erase(m) : std::next(m);
        }
        substreams_.erase(it);
        mixer_.remove(id);
        drain_mixer();
    }

    // Signals first so open_substream wakes on every state change. Only a stored substream is
    // retired, and never while stopping.
    static void on_stream_state(pa_stream* s, void* userdata) {
        auto* sub = static_cast<Substream*>(userdata);
        PulseCapture* self = sub->owner;
        pa_threaded_mainloop_signal(self->conn_->loop(), 0);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (!PA_STREAM_IS_GOOD(state) && self->substreams_.count(sub->id) && !self->stopping_) {
            self->retire_substream(sub->id);
        }
    }

    static void on_overflow(pa_stream*, void* userdata) { static_cast<Substream*>(userdata)->overflowed = true; }

    static void on_read(pa_stream* s, size_t, void* userdata) {
        auto* sub = static_cast<Substream*>(userdata);
        sub->owner->read_available(*sub, s);
    }

    // Positions are in media ticks; latency in µs is multiplied by 10, so 20,000 µs of latency
    // puts the first frame 200,000 ticks before now. If the latency is unknown or negative, the
    // readable size stands in for it.
    void read_available(Substream& sub, pa_stream* s) {
        const std::int64_t now = media_now();
        // The oldest readable frame was captured `latency` ago.
        pa_usec_t latency = 0;
        int negative = 0;
        std::int64_t position = now;
        if (pa_stream_get_latency(s, &latency, &negative) == 0 && !negative) {
            position = now - static_cast<std::int64_t>(latency) * 10;
        } else {
            position = now - static_cast<std::int64_t>(pa_bytes_to_usec(pa_stream_readable_size(s), &kSampleSpec)) * 10;
        }
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            // A zero size means nothing is left and must not be dropped. A hole still carries a
            // length and is dropped after being handed on.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
            const auto frames = static_cast<std::uint32_t>(bytes / kFrameBytes);
            // A hole (no data, a length) is silence.
            mixer_.add(sub.id, static_cast<const float*>(data), frames, position);
            // Each fragment advances the position by its own duration, so consecutive fragments
            // stay contiguous.
            position += static_cast<std::int64_t>(frames) * kMediaTicksPerSecond / kAudioSampleRate;
            pa_stream_drop(s);
        }
        if (sub.overflowed) {
            pending_discontinuity_ = true;
            sub.overflowed = false;
        }
        drain_mixer();
    }

    // The pending discontinuity goes to the first packet drained after it. Beyond kMaxQueuedFrames
    // the oldest packets go, but at least one always remains. The new front is marked
    // discontinuous because the reader will see a gap. The notify happens after the lock is
    // released.
    void drain_mixer() {
        mixer_.drain(media_now(), [&](const float* samples, std::uint32_t frames, std::int64_t position) {
            OwnedPacket p;
            p.samples.assign(samples, samples + std::size_t{frames} * kAudioChannels);
            p.position = position;
            p.discontinuity = std::exchange(pending_discontinuity_, false);
            {
                std::lock_guard lock(queue_mutex_);
                queued_frames_ += frames;
                queue_.push_back(std::move(p));
                while (queued_frames_ > kMaxQueuedFrames && queue_.size() > 1) {
                    queued_frames_ -= queue_.front().samples.size() / kAudioChannels;
                    queue_.pop_front();
                    queue_.front().discontinuity = true;
                }
            }
            queue_ready_.notify_one();
        });
    }

    // Change events are ignored. A new stream's info is fetched asynchronously and handled by
    // on_sink_input, so the operation is unreferenced without waiting.
    static void on_subscription(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* userdata) {
        auto* self = static_cast<PulseCapture*>(userdata);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
        const auto what = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (what == PA_SUBSCRIPTION_EVENT_REMOVE) {
            auto it = self->monitored_.find(index);
            if (it != self->monitored_.end()) self->retire_substream(it->second);
        } else if (what == PA_SUBSCRIPTION_EVENT_NEW && !self->monitored_.count(index)) {
            if (auto* op = pa_context_get_sink_input_info(c, index, &PulseCapture::on_sink_input, self)) {
                pa_operation_unref(op);
            }
        }
    }

    // Serves both start's full listing and single lookups. End of list signals the loop for
    // start's wait_for.
    static void on_sink_input(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
        auto* self = static_cast<PulseCapture*>(userdata);
        if (eol != 0 || !info) {
            pa_threaded_mainloop_signal(self->conn_->loop(), 0);
            return;
        }
        if (self->stopping_ || self->monitored_.count(info->index) || !self->belongs_to_target(info)) return;
        // Opening waits for the stream, which needs this thread's loop: do it
        // without waiting and let the state callback settle it.
        self->monitor_sink_input(info->index);
    }

    bool belongs_to_target(const pa_sink_input_info* info) const {
        const char* text = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!text) return false;
        std::uint32_t pid = 0;
        // The whole property must be a decimal number; any trailing character rejects the stream.
        auto [ptr, ec] = std::from_chars(text, text + std::strlen(text), pid);
        if (ec != std::errc() || *ptr != '\0') return false;
        if (pid == pid_) return true;
        if (target_ != AudioTarget::process_tree || !processes_) return false;
        // Each candidate stream takes a fresh snapshot of the whole table; a failed snapshot
        // rejects it.
        auto table = processes_->snapshot();
        return table && is_descendant(pid, pid_, *table);
    }

    // On the event thread, which cannot wait: the stream joins when ready.
    void monitor_sink_input(std::uint32_t sink_input) {
        auto sub = connect_substream(nullptr, sink_input);
        if (!sub) return;
        monitored_[sink_input] = (*sub)->id;
        substreams_[(*sub)->id] = std::move(*sub);
    }

    AudioTarget target_;
    std::uint32_t pid_;
    std::shared_ptr<ProcessTable> processes_;
    std::unique_ptr<pulse::Connection> conn_;

    // Event-thread state, guarded by the loop lock.
    bool stopping_ = false;
    std::uint32_t next_id_ = 1;
    std::map<std::uint32_t, std::unique_ptr<Substream>> substreams_;
    std::map<std::uint32_t, std::uint32_t> monitored_;  // sink input index -> substream id
    AudioStreamMixer mixer_;
    // Raised by an overflow and carried until drain_mixer emits a packet.
    bool pending_discontinuity_ = false;

    // Hand-over to the reading thread.
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<OwnedPacket> queue_;
    // Sum of the frames in queue_, kept in step on every push and pop.
    std::size_t queued_frames_ = 0;
    OwnedPacket current_;  // the packet last handed out; its samples stay valid
};

// Each open makes its own connection and capture; only the process table is shared between them.
class PulseAudioSource : public AudioSource {
public:
    explicit PulseAudioSource(std::shared_ptr<ProcessTable> processes) : processes_(std::move(processes)) {}

    Result<std::unique_ptr<AudioStream>> open(AudioTarget target, std::uint32_t pid) override {
        auto capture = std::make_unique<PulseCapture>(target, pid, processes_);
        if (auto ok = capture->start(); !ok) return fail(ok.error());
        return std::unique_ptr<AudioStream>(std::move(capture));
    }

private:
    std::shared_ptr<ProcessTable> processes_;
};

}  // namespace

// A null `processes` limits process_tree to the exact pid.
std::unique_ptr<AudioSource> make_pulse_audio_source(std::shared_ptr<ProcessTable> processes) {
    return std::make_unique<PulseAudioSource>(std::move(processes));
}

}  // namespace brivet::platform
