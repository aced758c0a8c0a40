// The "monitor" of the Wayland test desktop: a PipeWire Video/Source node
// that drives its own clock and sends a new BGRx picture every frame (a
// square moving over a gradient), to every consumer that links to it, one
// after another, for as long as it runs.
//
// Usage: test_screen_feeder NODE_NAME WIDTH HEIGHT FPS
// Prints "node ID" once the node exists and can be linked.
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One Feeder lives on main's stack for the whole run and is the user data of the timer and of
// every stream callback, so all of them read and change the same frame count and size.
struct Feeder {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_source* timer = nullptr;
    // Set from the command line and checked in main: each side from 16 to 8192 and fps from 1 to
    // 240, which keeps the stride and picture sizes below within 32 bits.
    std::uint32_t width = 0, height = 0, fps = 0;
    // Counts calls to on_process, whether a picture was drawn or not; it moves both the gradient
    // and the square.
    std::uint64_t frame = 0;
    bool announced = false;
};

void draw(const Feeder& f, std::uint8_t* pixels, std::uint32_t stride) {
    // A gradient that shifts with the frame, so no two pictures in a row are
    // alike even where the square is off the picture.
    for (std::uint32_t y = 0; y < f.height; ++y) {
        std::memset(pixels + std::size_t{y} * stride, static_cast<int>((y + f.frame) & 0xff), std::size_t{f.width} * 4);
    }
    // The square's side is a sixth of the shorter side but at least 8, and never larger than the
    // picture since each side is at least 16. At 640x480 it is 80, and the top-left corner steps 7
    // pixels right and 5 down a frame, wrapping within 0..560 and 0..400 so the square stays
    // inside.
    const std::uint32_t side = std::max(8u, std::min(f.width, f.height) / 6);
    const std::uint32_t x0 = static_cast<std::uint32_t>((f.frame * 7) % (f.width - side + 1));
    const std::uint32_t y0 = static_cast<std::uint32_t>((f.frame * 5) % (f.height - side + 1));
    for (std::uint32_t y = y0; y < y0 + side; ++y) {
        std::uint8_t* row = pixels + std::size_t{y} * stride + std::size_t{x0} * 4;
        for (std::uint32_t x = 0; x < side; ++x) {
            row[4 * x + 0] = 40;   // B
            row[4 * x + 1] = 200;  // G
            row[4 * x + 2] = 240;  // R
            row[4 * x + 3] = 255;
        }
    }
}

void on_process(void* data) {
    auto& f = *static_cast<Feeder*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(f.stream);
    if (!b) return;  // every buffer is with the consumer; this picture is skipped
    // Only the first data plane is filled. A picture is drawn only if the buffer is mapped and
    // holds a whole picture; otherwise a chunk of size 0 is queued, and the frame count still
    // moves on.
    spa_data& d = b->buffer->datas[0];
    const std::uint32_t stride = f.width * 4;
    const std::uint32_t size = stride * f.height;
    if (d.data && d.maxsize >= size) {
        draw(f, static_cast<std::uint8_t*>(d.data), stride);
        d.chunk->offset = 0;
        d.chunk->stride = static_cast<std::int32_t>(stride);
        d.chunk->size = size;
    } else {
        d.chunk->size = 0;
    }
    ++f.frame;
    pw_stream_queue_buffer(f.stream, b);
}

// The stream drives its own graph, so nothing calls on_process unless this timer asks for a cycle.
void on_timeout(void* data, std::uint64_t) {
    auto& f = *static_cast<Feeder*>(data);
    pw_stream_trigger_process(f.stream);
}

void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto& f = *static_cast<Feeder*>(data);
    pw_loop* loop = pw_main_loop_get_loop(f.loop);
    if (state == PW_STREAM_STATE_ERROR) {
        std::fprintf(stderr, "stream error: %s\n", error ? error : "?");
        pw_main_loop_quit(f.loop);
        return;
    }
    // The node id is printed once, on the first pause, when the node exists and can be linked;
    // later pauses between consumers print nothing.
    if (state == PW_STREAM_STATE_PAUSED && !f.announced) {
        f.announced = true;
        std::printf("node %u\n", pw_stream_get_node_id(f.stream));
        std::fflush(stdout);
    }
    // The clock runs only while a consumer streams; it starts afresh for the next.
    timespec start{0, 1}, interval{0, static_cast<long>(1'000'000'000 / f.fps)};
    if (state == PW_STREAM_STATE_STREAMING) {
        pw_loop_update_timer(loop, f.timer, &start, &interval, false);
    } else {
        pw_loop_update_timer(loop, f.timer, nullptr, nullptr, false);
    }
}

void on_param_changed(void* data, std::uint32_t id, const spa_pod* param) {
    auto& f = *static_cast<Feeder*>(data);
    // Buffers are set up once a format has been fixed; a null param means the format was cleared,
    // and nothing is offered then.
    if (id != SPA_PARAM_Format || !param) return;
    std::uint8_t buffer[256];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const int stride = static_cast<int>(f.width * 4);
    // Asks for 8 buffers, accepting 2 to 16, each one block holding a whole picture with no
    // padding between rows, in memfd or plain memory. At 640x480 that is a stride of 2560 and a
    // size of 1,228,800 bytes, the size on_process checks maxsize against.
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * static_cast<int>(f.height)), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
    pw_stream_update_params(f.stream, params, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s NODE_NAME WIDTH HEIGHT FPS\n", argv[0]);
        return 2;
    }
    Feeder f;
    f.width = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    f.height = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    f.fps = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    // Values outside these ranges end with status 2 before PipeWire is touched; strtoul yields 0
    // for text that is not a number, which fails the checks too.
    if (f.width < 16 || f.height < 16 || f.width > 8192 || f.height > 8192 || f.fps == 0 || f.fps > 240) {
        std::fprintf(stderr, "a size from 16x16 to 8192x8192 and 1 to 240 pictures a second\n");
        return 2;
    }
    pw_init(&argc, &argv);
    f.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(f.loop);
    // The timer is made before the stream, so on_state_changed always has one to start or stop.
    f.timer = pw_loop_add_timer(loop, on_timeout, &f);

    // Static so the events table outlives the stream, which keeps a pointer to it.
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = on_state_changed;
        e.param_changed = on_param_changed;
        e.process = on_process;
        return e;
    }();
    f.stream = pw_stream_new_simple(
        loop, argv[1],
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, argv[1], PW_KEY_MEDIA_TYPE, "Video",
                          PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen", nullptr),
        &events, &f);

    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_rectangle size = SPA_RECTANGLE(f.width, f.height);
    const spa_fraction rate = SPA_FRACTION(f.fps, 1);
    // The only format offered is BGRx at exactly the given size and rate, matching the four bytes
    // a pixel that draw writes.
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)))};
    // DRIVER makes this node its graph's clock, and MAP_BUFFERS has PipeWire map each buffer so
    // d.data can be written in on_process.
    const int connected =
        pw_stream_connect(f.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    if (connected < 0) {
        std::fprintf(stderr, "could not connect the stream: %s\n", std::strerror(-connected));
        return 1;
    }
    // The loop quits only on a stream error in on_state_changed, so coming back from it ends with
    // status 1.
    pw_main_loop_run(f.loop);
    pw_stream_destroy(f.stream);
    pw_main_loop_destroy(f.loop);
    pw_deinit();
    return 1;
}
