/*
 * Finds the primary monitor's rectangle through RandR and captures that part of the root window,
 * drawing the pointer into each frame. Grabber::create checks the server's pixel layout, then uses
 * either MIT-SHM, where the server writes pixels into a shared segment, or a plain buffer filled
 * from GetImage replies. grab() sends the image request and, when XFIXES is usable, the cursor
 * request before waiting on either reply, then blends the cursor into whichever buffer holds the
 * pixels. The returned view points into that buffer, so the next grab overwrites it.
 */
#include "platform/linux/x11_screen_grabber.hpp"

#include <fmt/format.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

namespace brivet::platform::x11 {
namespace {

// A null result and an absent extension both count as missing.
bool extension_present(xcb_connection_t* c, xcb_extension_t* ext) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, ext);
    return data && data->present;
}

// A CRTC counts as a monitor only when it has a nonzero size and drives at least one output.
std::optional<Rect> crtc_rect(xcb_connection_t* c, xcb_randr_crtc_t crtc, xcb_timestamp_t config_ts) {
    if (crtc == XCB_NONE) return std::nullopt;
    XcbReply<xcb_randr_get_crtc_info_reply_t> info(
        xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtc, config_ts), nullptr));
    if (!info || info->width == 0 || info->height == 0 || info->num_outputs == 0) return std::nullopt;
    return Rect{info->x, info->y, info->width, info->height};
}

std::optional<Rect> randr_primary(xcb_connection_t* c, xcb_window_t root) {
    if (!extension_present(c, &xcb_randr_id)) return std::nullopt;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    // RandR 1.3 is needed for GetScreenResourcesCurrent and GetOutputPrimary; an older server
    // falls back to the whole root window.
    if (!version || (version->major_version == 1 && version->minor_version < 3)) return std::nullopt;

    XcbReply<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res) return std::nullopt;
    // Every later RandR query passes this timestamp, so all of them describe the same
    // configuration.
    const xcb_timestamp_t ts = res->config_timestamp;

    XcbReply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
    if (primary && primary->output != XCB_NONE) {
        XcbReply<xcb_randr_get_output_info_reply_t> out(
            xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, primary->output, ts), nullptr));
        if (out) {
            // A primary output with no usable CRTC falls through to the scan below.
            if (auto r = crtc_rect(c, out->crtc, ts)) return r;
        }
    }
    // No primary output: the monitor that shows the top-left corner.
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    const int n = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
    for (int i = 0; i < n; ++i) {
        auto r = crtc_rect(c, crtcs[i], ts);
        // A monitor at (-1920,0) that is 1920 wide ends at x = 0 and so does not contain (0,0); a
        // monitor at (0,0) does.
        if (r && r->x <= 0 && r->y <= 0 && r->x + r->width > 0 && r->y + r->height > 0) return r;
    }
    return std::nullopt;
}

// Keeps the rectangle inside the root window.
Rect clamp_to_root(Rect r, const xcb_screen_t& s) {
    // With a 1920x1080 root, a 400x300 rectangle at (1800,0) becomes 120x300 at (1800,0); a
    // rectangle wholly outside the root falls back to the full root.
    const int x0 = std::max<int>(r.x, 0);
    const int y0 = std::max<int>(r.y, 0);
    const int x1 = std::min<int>(r.x + r.width, s.width_in_pixels);
    const int y1 = std::min<int>(r.y + r.height, s.height_in_pixels);
    if (x1 <= x0 || y1 <= y0) return Rect{0, 0, s.width_in_pixels, s.height_in_pixels};
    return Rect{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::uint16_t>(x1 - x0),
                static_cast<std::uint16_t>(y1 - y0)};
}

// The root window must be 32 bits per pixel, little-endian, with red in the
// third byte: the B, G, R, X layout the encoders read.
Result<void> check_pixel_format(xcb_connection_t* c, const xcb_screen_t& s) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bpp = 0;
    // bpp comes from the pixmap format whose depth equals the root depth, and the last match wins.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == s.root_depth) bpp = it.data->bits_per_pixel;
    }
    std::uint32_t red_mask = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(&s); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            // The red mask is read from the root window's own visual.
            if (v.data->visual_id == s.root_visual) red_mask = v.data->red_mask;
        }
    }
    // Any other layout, such as 16 bits per pixel or big-endian, is refused before any grab takes
    // place.
    if (bpp != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || red_mask != 0xff0000) {
        return failf("unsupported screen format (depth {}, {} bits per pixel, red mask {:#x})", s.root_depth, bpp,
                     red_mask);
    }
    return {};
}

}  // namespace

Rect primary_monitor_rect(const Connection& conn) {
    const xcb_screen_t& s = *conn.screen();
    if (auto r = randr_primary(conn.get(), conn.root())) return clamp_to_root(*r, s);
    return Rect{0, 0, s.width_in_pixels, s.height_in_pixels};
}

Result<std::unique_ptr<Grabber>> Grabber::create(Connection conn, Rect rect) {
    if (auto ok = check_pixel_format(conn.get(), *conn.screen()); !ok) return fail(ok.error());
    std::unique_ptr<Grabber> g(new Grabber(std::move(conn), rect));
    // Four bytes per pixel, as check_pixel_format ensured: a 1920x1080 rectangle needs 8,294,400
    // bytes.
    g->size_ = static_cast<std::size_t>(rect.width) * rect.height * 4;
    xcb_connection_t* c = g->conn_.get();
    if (extension_present(c, &xcb_shm_id)) {
        // A failed shared memory setup fails creation; it does not fall back to the plain buffer.
        if (auto ok = g->attach_shared_memory(); !ok) return fail(ok.error());
    } else {
        g->plain_.resize(g->size_);
    }
    if (extension_present(c, &xcb_xfixes_id)) {
        XcbReply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        // The pointer is drawn only when XFIXES answers with major version 1 or higher; otherwise
        // frames carry no pointer.
        g->cursor_ = v && v->major_version >= 1;
    }
    return g;
}

Result<void> Grabber::attach_shared_memory() {
    // IPC_PRIVATE makes a new segment on every call, readable and writable only by this user.
    int id = ::shmget(IPC_PRIVATE, size_, IPC_CREAT | 0600);
    if (id < 0) return fail_os("could not create a shared memory segment for screen capture");
    void* addr = ::shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        auto err = Error::last_os();
        ::shmctl(id, IPC_RMID, nullptr);
        return fail(std::move(err).context("could not map the screen capture's shared memory"));
    }
    xcb_connection_t* c = conn_.get();
    shm_seg_ = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, shm_seg_, static_cast<std::uint32_t>(id), 0)));
    // Marked for removal now: it goes away when both sides have detached.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        ::shmdt(addr);
        // Setting shm_seg_ back to 0 tells the destructor there is no server-side attachment to
        // detach.
        shm_seg_ = 0;
        return failf("the X server could not attach shared memory: {}", describe_x_error(*error));
    }
    shm_addr_ = addr;
    return {};
}

Grabber::~Grabber() {
    // Detaching needs a working connection, and the flush sends the request because no reply is
    // awaited.
    if (shm_seg_ != 0 && !conn_.broken()) {
        xcb_shm_detach(conn_.get(), shm_seg_);
        xcb_flush(conn_.get());
    }
    if (shm_addr_) ::shmdt(shm_addr_);
}

Result<FrameView> Grabber::grab() {
    xcb_connection_t* c = conn_.get();
    if (conn_.broken()) return fail("the connection to the X display broke");
    xcb_xfixes_get_cursor_image_cookie_t cursor_cookie{};
    std::uint8_t* pixels = nullptr;
    if (shm_addr_) {
        // A plane mask of ~0u asks for all planes; the pixels land at offset 0 of the segment, not
        // in the reply.
        auto cookie = xcb_shm_get_image(c, conn_.root(), rect_.x, rect_.y, rect_.width, rect_.height, ~0u,
                                        XCB_IMAGE_FORMAT_Z_PIXMAP, shm_seg_, 0);
        // The cursor request goes out before the wait on the image, so both requests travel in one
        // round trip.
        if (cursor_) cursor_cookie = xcb_xfixes_get_cursor_image(c);
        xcb_generic_error_t* raw_error = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, &raw_error));
        XcbReply<xcb_generic_error_t> error(raw_error);
        if (!reply) {
            // The cursor reply is discarded on failure so that it is not left pending on the
            // connection.
            if (cursor_) xcb_discard_reply(c, cursor_cookie.sequence);
            return failf("screen grab failed: {}", error ? describe_x_error(*error) : "no reply");
        }
        pixels = static_cast<std::uint8_t*>(shm_addr_);
    } else {
        auto cookie =
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, conn_.root(), rect_.x, rect_.y, rect_.width, rect_.height, ~0u);
        if (cursor_) cursor_cookie = xcb_xfixes_get_cursor_image(c);
        xcb_generic_error_t* raw_error = nullptr;
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, cookie, &raw_error));
        XcbReply<xcb_generic_error_t> error(raw_error);
        // A reply shorter than size_ would leave part of the buffer stale, so it counts as a
        // failure.
        if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size_) {
            if (cursor_) xcb_discard_reply(c, cursor_cookie.sequence);
            return failf("screen grab failed: {}", error ? describe_x_error(*error) : "short reply");
        }
        std::memcpy(plain_.data(), xcb_get_image_data(reply.get()), size_);
        pixels = plain_.data();
    }
    // Rows are packed tightly at 4 bytes per pixel: a 1920-wide rectangle has a pitch of 7680.
    const std::uint32_t pitch = static_cast<std::uint32_t>(rect_.width) * 4;
    if (cursor_) {
        XcbReply<xcb_xfixes_get_cursor_image_reply_t> cur(xcb_xfixes_get_cursor_image_reply(c, cursor_cookie, nullptr));
        if (cur) {
            const std::uint32_t* src = xcb_xfixes_get_cursor_image_cursor_image(cur.get());
            // The cursor position is its hotspot on screen; subtracting the hotspot and the
            // rectangle's origin gives the image's top-left corner in frame coordinates.
            const int left = cur->x - cur->xhot - rect_.x;
            const int top = cur->y - cur->yhot - rect_.y;
            for (int row = 0; row < cur->height; ++row) {
                const int y = top + row;
                // Rows and columns of the cursor image that fall outside the frame are clipped one
                // by one.
                if (y < 0 || y >= rect_.height) continue;
                for (int col = 0; col < cur->width; ++col) {
                    const int x = left + col;
                    if (x < 0 || x >= rect_.width) continue;
                    // Premultiplied ARGB over the screen's BGRX.
                    const std::uint32_t p = src[row * cur->width + col];
                    const std::uint32_t a = p >> 24;
                    // Fully transparent cursor pixels leave the screen untouched.
                    if (a == 0) continue;
                    std::uint8_t* d = pixels + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4;
                    const std::uint32_t inv = 255 - a;
                    // The source, already premultiplied, is added to the destination scaled by 255
                    // - a and rounded. For example, with a = 128, source blue 100 and screen blue
                    // 200: 100 + (200*127+127)/255 = 100 + 100 = 200. The fourth byte is left as
                    // it was.
                    d[0] = static_cast<std::uint8_t>((p & 0xff) + (d[0] * inv + 127) / 255);
                    d[1] = static_cast<std::uint8_t>(((p >> 8) & 0xff) + (d[1] * inv + 127) / 255);
                    d[2] = static_cast<std::uint8_t>(((p >> 16) & 0xff) + (d[2] * inv + 127) / 255);
                }
            }
        }
    }
    return FrameView{pixels, rect_.width, rect_.height, pitch};
}

}  // namespace brivet::platform::x11
