/*
 * Answers questions about desktop windows on X: the active window, every client window in the EWMH
 * client list, and the largest icon among the windows of a given executable. Each public call
 * takes the mutex and reuses one lazily opened connection with its EWMH atoms, reopening it if it
 * broke. A window is described by its title, its owning process id, and that process's image path
 * and name, read under the given proc root. The pid comes from _NET_WM_PID, or else from the
 * X-Resource extension.
 */
#include "platform/linux/xcb_window_system.hpp"

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/linux/c_handles.hpp"
#include "platform/linux/proc_process_images.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

// Longest title read, in 4-byte units.
constexpr std::uint32_t max_title_units = 4096;
// Largest icon property read, in 4-byte units (a 512 x 512 icon and more).
constexpr std::uint32_t max_icon_units = 1 << 20;

// One connection with its EWMH atoms; both released together.
class XcbSession {
public:
    // Returns null on any failure to connect or to set up the atoms, and callers treat null as
    // having no answer.
    static std::unique_ptr<XcbSession> open() {
        int screen = 0;
        xcb_connection_t* conn = xcb_connect(nullptr, &screen);
        if (!conn || xcb_connection_has_error(conn)) {
            if (conn) xcb_disconnect(conn);
            return nullptr;
        }
        auto session = std::unique_ptr<XcbSession>(new XcbSession(conn, screen));
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn, &session->ewmh_);
        // On this early return the session's destructor disconnects but skips the EWMH wipe,
        // because ewmh_ready_ is still false.
        if (!cookies || !xcb_ewmh_init_atoms_replies(&session->ewmh_, cookies, nullptr)) return nullptr;
        session->ewmh_ready_ = true;
        return session;
    }
    ~XcbSession() {
        if (ewmh_ready_) xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(conn_);
    }
    XcbSession(const XcbSession&) = delete;
    XcbSession& operator=(const XcbSession&) = delete;

    bool broken() const { return xcb_connection_has_error(conn_) != 0; }
    xcb_connection_t* conn() const { return conn_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    int screen() const { return screen_; }

private:
    XcbSession(xcb_connection_t* conn, int screen) : conn_(conn), screen_(screen) {
        // Zeroed so that the structure has defined contents before the atom setup fills it.
        std::memset(&ewmh_, 0, sizeof ewmh_);
    }
    xcb_connection_t* conn_;
    int screen_;
    xcb_ewmh_connection_t ewmh_;
    bool ewmh_ready_ = false;
};

// Latin-1 bytes equal the first 256 Unicode code points, so bytes at 0x80 and above become two
// UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class XcbWindowSystem : public WindowSystem {
public:
    explicit XcbWindowSystem(fs::path proc_root) : proc_root_(std::move(proc_root)) {}

    std::optional<DesktopWindow> active_window() override {
        std::lock_guard lock(mutex_);
        XcbSession* s = session();
        if (!s) return std::nullopt;
        xcb_window_t active = 0;
        // No reply, or a window id of none, gives no result.
        if (!xcb_ewmh_get_active_window_reply(s->ewmh(), xcb_ewmh_get_active_window(s->ewmh(), s->screen()), &active,
                                              nullptr) ||
            active == XCB_WINDOW_NONE) {
            return std::nullopt;
        }
        return describe(*s, active);
    }

    std::vector<DesktopWindow> app_windows() override {
        std::lock_guard lock(mutex_);
        std::vector<DesktopWindow> out;
        XcbSession* s = session();
        if (!s) return out;
        // Every listed window yields an entry, even when its title or pid query fails.
        for (xcb_window_t w : client_list(*s)) out.push_back(describe(*s, w));
        return out;
    }

    std::optional<RgbaImage> window_icon_for(const std::string& exe_path) override {
        std::lock_guard lock(mutex_);
        XcbSession* s = session();
        if (!s) return std::nullopt;
        std::optional<RgbaImage> best;
        for (xcb_window_t w : client_list(*s)) {
            auto pid = window_pid(*s, w);
            if (!pid) continue;
            auto image = proc_image_path(proc_root_, *pid);
            std::error_code ec;
            // Windows with an unknown pid or image, a different file, or a filesystem error during
            // the comparison are skipped; fs::equivalent matches the same file reached through
            // different paths.
            if (!image || !fs::equivalent(*image, exe_path, ec) || ec) continue;
            auto icon = largest_icon(*s, w);
            // The icon with the most pixels wins, and on a tie the earlier window keeps its place.
            if (icon && (!best || std::size_t{icon->width} * icon->height > std::size_t{best->width} * best->height)) {
                best = std::move(icon);
            }
        }
        return best;
    }

private:
    XcbSession* session() {
        // A broken connection is dropped and reopened; if reopening fails, this call gets null and
        // the next call tries again.
        if (session_ && session_->broken()) session_.reset();
        if (!session_) session_ = XcbSession::open();
        return session_.get();
    }

    std::vector<xcb_window_t> client_list(XcbSession& s) {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(s.ewmh(), xcb_ewmh_get_client_list(s.ewmh(), s.screen()), &list, nullptr)) {
            return {};
        }
        // The ids are copied out so the reply can be freed before the list is used.
        std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
        return windows;
    }

    std::optional<std::uint32_t> window_pid(XcbSession& s, xcb_window_t w) {
        std::uint32_t pid = 0;
        // A pid of 0 counts as not stated and falls back to the server's view.
        if (xcb_ewmh_get_wm_pid_reply(s.ewmh(), xcb_ewmh_get_wm_pid(s.ewmh(), w), &pid, nullptr) && pid != 0) {
            return pid;
        }
        return client_pid(s, w);
    }

    // The process of the client that made the window, as the X server knows
    // it (X-Resource extension; local clients only): for windows that do not
    // state their _NET_WM_PID, as plain Xlib and Xt programs do not.
    std::optional<std::uint32_t> client_pid(XcbSession& s, xcb_window_t w) {
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(s.conn(), &xcb_res_id);
        if (res == nullptr || !res->present) return std::nullopt;
        // Selects the client that owns w and asks only for its local pid.
        xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        XcbReply<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(s.conn(), xcb_res_query_client_ids(s.conn(), 1, &spec), nullptr));
        if (!reply) return std::nullopt;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
            // A value with no 32-bit word is skipped before it is read.
            if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
            const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
            if (pid != 0) return pid;
        }
        return std::nullopt;
    }

    std::string window_title(XcbSession& s, xcb_window_t w) {
        xcb_ewmh_get_utf8_strings_reply_t name;
        if (xcb_ewmh_get_wm_name_reply(s.ewmh(), xcb_ewmh_get_wm_name(s.ewmh(), w), &name, nullptr)) {
            std::string title(name.strings, name.strings_len);
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            // An empty EWMH name falls through to WM_NAME as if it were missing.
            if (!title.empty()) return title;
        }
        // The ICCCM name: Latin-1 text, or UTF-8 when the client says so.
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            s.conn(), xcb_get_property(s.conn(), 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, max_title_units),
            nullptr));
        // Only 8-bit data is treated as text; anything else gives an empty title.
        if (!reply || reply->format != 8) return {};
        std::string_view raw(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        if (reply->type == XCB_ATOM_STRING) return latin1_to_utf8(raw);
        // Any other property type is passed through unchanged.
        return std::string(raw);
    }

    DesktopWindow describe(XcbSession& s, xcb_window_t w) {
        DesktopWindow window;
        window.id = w;
        window.title = window_title(s, w);
        if (auto pid = window_pid(s, w)) {
            // own marks the windows that belong to this very process.
            window.own = *pid == static_cast<std::uint32_t>(::getpid());
            // An unknown image path becomes an empty string.
            window.path = proc_image_path(proc_root_, *pid).value_or("");
            window.exe = proc_exe_name(proc_root_, *pid);
        }
        return window;
    }

    // _NET_WM_ICON holds icons one after another, each as width, height and
    // width x height ARGB values; the largest complete one is taken.
    std::optional<RgbaImage> largest_icon(XcbSession& s, xcb_window_t w) {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            s.conn(), xcb_get_property(s.conn(), 0, w, s.ewmh()->_NET_WM_ICON, XCB_ATOM_CARDINAL, 0, max_icon_units),
            nullptr));
        if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) return std::nullopt;
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        const std::uint64_t count = static_cast<std::uint64_t>(xcb_get_property_value_length(reply.get())) / 4;
        std::uint64_t best_at = 0, best_w = 0, best_h = 0;
        for (std::uint64_t i = 0; i + 2 <= count;) {
            const std::uint64_t iw = values[i], ih = values[i + 1];
            // Scanning stops at the first entry that is empty, larger than 1024 on a side, or runs
            // past the data; icons before that point still count. A 16x16 entry at index 0 takes 2
            // + 256 values, so the next entry starts at 258.
            if (iw == 0 || ih == 0 || iw > 1024 || ih > 1024 || i + 2 + iw * ih > count) break;
            // A later icon of the same area does not replace an earlier one.
            if (iw * ih > best_w * best_h) best_at = i + 2, best_w = iw, best_h = ih;
            i += 2 + iw * ih;
        }
        if (best_w == 0) return std::nullopt;
        RgbaImage img{static_cast<std::uint32_t>(best_w), static_cast<std::uint32_t>(best_h), {}};
        img.pixels.resize(best_w * best_h * 4);
        for (std::uint64_t k = 0; k < best_w * best_h; ++k) {
            const std::uint32_t argb = values[best_at + k];
            // Each ARGB word is split into R, G, B and A bytes; the color bytes are copied as
            // stored, with no change for alpha.
            img.pixels[k * 4 + 0] = static_cast<std::uint8_t>(argb >> 16);
            img.pixels[k * 4 + 1] = static_cast<std::uint8_t>(argb >> 8);
            img.pixels[k * 4 + 2] = static_cast<std::uint8_t>(argb);
            img.pixels[k * 4 + 3] = static_cast<std::uint8_t>(argb >> 24);
        }
        return img;
    }

    fs::path proc_root_;
    std::mutex mutex_;
    std::unique_ptr<XcbSession> session_;
};

}  // namespace

std::unique_ptr<WindowSystem> make_xcb_window_system(fs::path proc_root) {
    return std::make_unique<XcbWindowSystem>(std::move(proc_root));
}

}  // namespace brivet::platform
