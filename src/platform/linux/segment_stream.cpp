/*
 * Defines a GInputStream subclass whose read walks a list of body segments in order. Literal
 * pieces are copied from memory and file ranges are read with pread at each segment's offset. A
 * heap Body holds the file, the segments and a cursor made of the segment index and the bytes
 * already read from it. segment_stream_new creates the object and attaches the Body, and either
 * close or finalize deletes it.
 */
#include "platform/linux/segment_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brivet {

namespace {

struct Body {
    UniqueFd file;
    std::vector<BodySegment> segments;
    std::size_t index = 0;
    std::uint64_t done = 0;  // bytes of the current segment already read
};

}  // namespace

}  // namespace brivet

extern "C" {

struct BrivetSegmentStream {
    GInputStream parent;
    brivet::Body* body;
};
struct BrivetSegmentStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(BrivetSegmentStream, brivet_segment_stream, G_TYPE_INPUT_STREAM)

static gssize brivet_segment_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                                         GError** error) {
    auto* body = reinterpret_cast<BrivetSegmentStream*>(stream)->body;
    gsize written = 0;
    auto* out = static_cast<char*>(buffer);
    // Fills the buffer across segment boundaries, so a short count comes back only at the end of
    // the body, and 0 signals the end of the stream.
    while (written < count && body->index < body->segments.size()) {
        const auto& seg = body->segments[body->index];
        std::uint64_t size = seg.from_file ? seg.length : seg.literal.size();
        // Both a finished segment and a zero-length one just advance the cursor.
        if (body->done >= size) {
            ++body->index;
            body->done = 0;
            continue;
        }
        // Capped by what is left of both the segment and the buffer. For example, a 10-byte
        // segment with 4 bytes done and 100 bytes of room gives 6.
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - body->done, count - written));
        if (seg.from_file) {
            // pread at offset + done leaves the descriptor's file position alone, so the cursor in
            // Body is the only position that exists.
            ssize_t n = ::pread(body->file.get(), out + written, want, static_cast<off_t>(seg.offset + body->done));
            if (n < 0) {
                // An interrupted read retries the same segment at the same place.
                if (errno == EINTR) continue;
                g_set_error(error, G_IO_ERROR, g_io_error_from_errno(errno), "%s", std::strerror(errno));
                return -1;
            }
            if (n == 0) {  // the file shrank: end the body here
                body->index = body->segments.size();
                break;
            }
            // A short read advances the cursor only by the bytes that actually arrived; the rest
            // of the segment is read on the next pass.
            want = static_cast<std::size_t>(n);
        } else {
            std::memcpy(out + written, seg.literal.data() + body->done, want);
        }
        written += want;
        body->done += want;
    }
    return static_cast<gssize>(written);
}

// body is nulled after the delete, so finalize's delete on a closed stream does nothing.
static gboolean brivet_segment_stream_close(GInputStream* stream, GCancellable*, GError**) {
    auto* self = reinterpret_cast<BrivetSegmentStream*>(stream);
    delete self->body;
    self->body = nullptr;
    return TRUE;
}

// Frees the Body when the stream is dropped without ever being closed.
static void brivet_segment_stream_finalize(GObject* object) {
    auto* self = reinterpret_cast<BrivetSegmentStream*>(object);
    delete self->body;
    self->body = nullptr;
    G_OBJECT_CLASS(brivet_segment_stream_parent_class)->finalize(object);
}

static void brivet_segment_stream_class_init(BrivetSegmentStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = brivet_segment_stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = brivet_segment_stream_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = brivet_segment_stream_close;
}

static void brivet_segment_stream_init(BrivetSegmentStream* self) { self->body = nullptr; }

}  // extern "C"

namespace brivet {

GInputStream* segment_stream_new(UniqueFd file, std::vector<BodySegment> body) {
    auto* self = static_cast<BrivetSegmentStream*>(g_object_new(brivet_segment_stream_get_type(), nullptr));
    // The cursor starts at the first byte of the first segment.
    self->body = new Body{std::move(file), std::move(body), 0, 0};
    return G_INPUT_STREAM(self);
}

}  // namespace brivet
