#include "platform/linux/pipewire_screen_source.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/log.hpp"
#include "platform/linux/screencast_portal.hpp"
#include "platform/media_clock.hpp"

namespace brivet::platform {
namespace {

constexpr auto kFormatWait = std::chrono::seconds(20);
constexpr const char* kStreamEnded = "the desktop ended the screen share";

// The shared-memory pixel layouts the converter reads, and their byte order.
std::optional<PixelOrder> pixel_order(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            return PixelOrder::bgra;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelOrder::rgba;
        default:
            return std::nullopt;
    }
}

void init_pipewire_once() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// One PipeWire stream of the granted monitor, on its own loop thread. Every
// member the loop's callbacks touch is guarded by the loop's lock.
class MonitorStream {
public:
    explicit MonitorStream(std::unique_ptr<portal::ScreenCastSession> session) : session_(std::move(session)) {}

    ~MonitorStream() {
        // The session first, unheard: closing it is ours, not the desktop's
        // ending, and its thread must not report into this stream afterwards.
        // Nor may the stream that the closed session cuts off report an end.
        if (loop_) {
            std::unique_lock guard(*this);
            if (!ended_) ended_ = Error("closed by the program");
        }
        if (session_) session_->on_closed(nullptr);
        session_.reset();
        if (loop_) pw_thread_loop_stop(loop_);
        if (stream_) pw_stream_destroy(stream_);
        if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        if (core_) pw_core_disconnect(core_);
        if (context_) pw_context_destroy(context_);
        if (loop_) pw_thread_loop_destroy(loop_);
    }

    Result<void> connect() {
        init_pipewire_once();
        loop_ = pw_thread_loop_new("screen", nullptr);
        if (!loop_) return fail("could not make the PipeWire loop");
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_) return fail("could not make the PipeWire context");
        if (pw_thread_loop_start(loop_) < 0) return fail("could not start the PipeWire loop");

        session_->on_closed([this] { end(Error(kStreamEnded)); });
        node_ = session_->node_id();
        const int fd = session_->take_pipewire_fd();
        std::unique_lock guard(*this);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
        if (!core_) return fail_os("could not reach PipeWire through the portal");
        core_events_.version = PW_VERSION_CORE_EVENTS;
        core_events_.error = on_core_error;
        pw_core_add_listener(core_, &core_listener_, &core_events_, this);
        // The monitor's node can go away without the portal closing the
        // session (the output was unplugged, the compositor's cast broke):
        // that ends the share as much as a closed session does.
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        if (!registry_) return fail_os("could not watch PipeWire's objects");
        registry_events_.version = PW_VERSION_REGISTRY_EVENTS;
        registry_events_.global_remove = on_global_removed;
        pw_registry_add_listener(registry_, &registry_listener_, &registry_events_, this);

        stream_ = pw_stream_new(core_, "brivet-screen",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream_) return fail_os("could not make the PipeWire stream");
        stream_events_.version = PW_VERSION_STREAM_EVENTS;
        stream_events_.state_changed = on_state_changed;
        stream_events_.param_changed = on_param_changed;
        stream_events_.process = on_process;
        pw_stream_add_listener(stream_, &stream_listener_, &stream_events_, this);

        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_rectangle min_size = SPA_RECTANGLE(1, 1);
        const spa_rectangle default_size = SPA_RECTANGLE(1920, 1080);
        const spa_rectangle max_size = SPA_RECTANGLE(16384, 16384);
        const spa_fraction no_rate = SPA_FRACTION(0, 1);
        const spa_fraction default_rate = SPA_FRACTION(60, 1);
        const spa_fraction max_rate = SPA_FRACTION(1000, 1);
        // No modifier is offered: the pictures come in shared memory.
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&default_rate, &no_rate, &max_rate)))};
        const int connected = pw_stream_connect(
            stream_, PW_DIRECTION_INPUT, node_,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        if (connected < 0) return fail(Error::os(-connected).context("could not connect to the screen's stream"));
        return {};
    }

    // Waits for the first agreed format and answers its size.
    Result<ScreenSize> wait_for_size() {
        std::unique_lock guard(*this);
        const auto deadline = std::chrono::steady_clock::now() + kFormatWait;
        while (!size_ && !ended_ && std::chrono::steady_clock::now() < deadline) {
            pw_thread_loop_timed_wait(loop_, 1);  // seconds; woken early by a format or an end
        }
        if (ended_) return fail(*ended_);
        if (!size_)
            return fail(
                "the desktop sent the screen in no format Brivet reads (it needs shared-memory BGRx, RGBx, BGRA or "
                "RGBA pictures; GPU-only DMA-BUF screen sharing is not supported)");
        return *size_;
    }

    // Hands every later picture to `sink`. An end that came first is
    // answered as the error.
    Result<void> attach(std::shared_ptr<FrameSink> sink) {
        std::unique_lock guard(*this);
        if (ended_) return fail(*ended_);
        sink_ = std::move(sink);
        return {};
    }

    // The lock of the loop thread, so std::unique_lock can hold it.
    void lock() { pw_thread_loop_lock(loop_); }
    void unlock() { pw_thread_loop_unlock(loop_); }

private:
    // Called on the loop thread, whose lock is held and may be taken again,
    // or on the portal's thread for a closed session.
    void end(Error why) {
        std::shared_ptr<FrameSink> sink;
        {
            std::unique_lock guard(*this);
            if (ended_) return;
            ended_ = why;
            sink = sink_;
            pw_thread_loop_signal(loop_, false);
        }
        log::warn("brivet::pipeline", "screen capture ended: {:#}", why);
        if (sink) sink->capture_ended(why);
    }

    static void on_core_error(void* self, std::uint32_t id, int, int res, const char* message) {
        if (id != PW_ID_CORE) return;
        static_cast<MonitorStream*>(self)->end(
            Error(message ? message : "connection lost").context(fmt::format("{} (PipeWire: {})", kStreamEnded, res)));
    }

    static void on_global_removed(void* self, std::uint32_t id) {
        auto* me = static_cast<MonitorStream*>(self);
        if (id == me->node_) me->end(Error("the screen's PipeWire node went away").context(kStreamEnded));
    }

    static void on_state_changed(void* self, pw_stream_state, pw_stream_state state, const char* error) {
        auto* me = static_cast<MonitorStream*>(self);
        if (state == PW_STREAM_STATE_ERROR) {
            me->end(Error(error ? error : "stream error").context(kStreamEnded));
        } else if (state == PW_STREAM_STATE_UNCONNECTED && me->size_) {
            me->end(Error(kStreamEnded));
        }
    }

    static void on_param_changed(void* self, std::uint32_t id, const spa_pod* param) {
        auto* me = static_cast<MonitorStream*>(self);
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        const auto order = pixel_order(info.format);
        if (!order || info.size.width == 0 || info.size.height == 0) return;
        me->order_ = *order;
        if (me->size_ && (me->size_->width != info.size.width || me->size_->height != info.size.height))
            log::info("brivet::pipeline", "the screen is now {}x{}", info.size.width, info.size.height);
        me->size_ = ScreenSize{info.size.width, info.size.height};
        pw_thread_loop_signal(me->loop_, false);

        std::uint8_t buffer[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[1] = {static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
                                       SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
                                       SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
        pw_stream_update_params(me->stream_, params, 1);
    }

    static void on_process(void* self) {
        auto* me = static_cast<MonitorStream*>(self);
        // Only the newest queued picture matters; older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* b = pw_stream_dequeue_buffer(me->stream_)) {
            if (newest) pw_stream_queue_buffer(me->stream_, newest);
            newest = b;
        }
        if (!newest) return;
        me->deliver(*newest->buffer);
        pw_stream_queue_buffer(me->stream_, newest);
    }

    void deliver(const spa_buffer& buffer) {
        if (!sink_ || !size_ || buffer.n_datas < 1) return;
        const spa_data& data = buffer.datas[0];
        if (!data.data || !data.chunk || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
        const std::uint32_t width = size_->width;
        const std::uint32_t height = size_->height;
        const std::uint32_t pitch = data.chunk->stride > 0 ? static_cast<std::uint32_t>(data.chunk->stride) : width * 4;
        const std::uint64_t needed = std::uint64_t{pitch} * (height - 1) + std::uint64_t{width} * 4;
        if (pitch < width * 4 || data.chunk->offset > data.maxsize || needed > data.maxsize - data.chunk->offset)
            return;  // a picture that does not fill its buffer is skipped
        FrameView view{static_cast<const std::uint8_t*>(data.data) + data.chunk->offset, width, height, pitch, order_};
        sink_->store_latest_frame(view, media_now());
    }

    std::unique_ptr<portal::ScreenCastSession> session_;
    std::uint32_t node_ = 0;  // the monitor's, kept apart from the session the destructor closes first
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_core_events core_events_{};
    pw_registry_events registry_events_{};
    spa_hook registry_listener_{};
    pw_stream_events stream_events_{};
    spa_hook core_listener_{};
    spa_hook stream_listener_{};
    std::optional<ScreenSize> size_;
    PixelOrder order_ = PixelOrder::bgra;
    std::optional<Error> ended_;
    std::shared_ptr<FrameSink> sink_;
};

class PipeWireCapture : public ScreenCapture {
public:
    explicit PipeWireCapture(std::unique_ptr<MonitorStream> stream) : stream_(std::move(stream)) {}

private:
    std::unique_ptr<MonitorStream> stream_;
};

class PipeWireScreenSource : public ScreenSource {
public:
    explicit PipeWireScreenSource(std::filesystem::path token_file) : token_file_(std::move(token_file)) {}

    // Asks the portal for the screen (the user may be asked to pick one) and
    // answers the size of the first picture format agreed.
    Result<ScreenSize> primary_monitor() override {
        if (!stream_) {
            auto session = portal::start_screen_cast(token_file_);
            if (!session) return fail(std::move(session.error()));
            auto stream = std::make_unique<MonitorStream>(std::move(*session));
            if (auto connected = stream->connect(); !connected) return fail(std::move(connected.error()));
            stream_ = std::move(stream);
        }
        return stream_->wait_for_size();
    }

    // Pictures arrive as the desktop sends them (on change, up to its rate),
    // so `fps` is the pacer's alone.
    Result<std::unique_ptr<ScreenCapture>> start(std::shared_ptr<FrameSink> sink, std::uint32_t) override {
        if (!stream_) {
            if (auto size = primary_monitor(); !size) return fail(size.error());
        }
        if (auto attached = stream_->attach(std::move(sink)); !attached) return fail(std::move(attached.error()));
        return std::make_unique<PipeWireCapture>(std::move(stream_));
    }

private:
    std::filesystem::path token_file_;
    std::unique_ptr<MonitorStream> stream_;
};

}  // namespace

std::unique_ptr<ScreenSource> make_pipewire_screen_source(std::filesystem::path restore_token_file) {
    return std::make_unique<PipeWireScreenSource>(std::move(restore_token_file));
}

}  // namespace brivet::platform
