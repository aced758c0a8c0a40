// Owning handles for what the C libraries of the Linux layer hand out, each
// released by its library's own function when it goes out of scope: XCB
// replies and connections, GLib strings, GObject references, GVariants,
// GErrors and GBytes.
#pragma once

#include <glib-object.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace brivet::platform {

// A deleter that hands the pointer to the library's release function.
template <auto release>
struct Release {
    template <class T>
    void operator()(T* p) const {
        release(p);
    }
};

inline void free_malloced(void* p) { std::free(p); }

// XCB replies and errors are malloc'ed and owned by the caller.
template <class T>
using XcbReply = std::unique_ptr<T, Release<free_malloced>>;
using XcbConnectionHandle = std::unique_ptr<xcb_connection_t, Release<xcb_disconnect>>;

// Text GLib allocated (g_filename_to_uri, g_dbus_address_get_for_bus_sync...).
using GlibText = std::unique_ptr<gchar, Release<g_free>>;
// One reference to a GObject (taken over, not added).
template <class T>
using GObjectRef = std::unique_ptr<T, Release<g_object_unref>>;
using GVariantRef = std::unique_ptr<GVariant, Release<g_variant_unref>>;
using GErrorPtr = std::unique_ptr<GError, Release<g_error_free>>;
using GBytesRef = std::unique_ptr<GBytes, Release<g_bytes_unref>>;

}  // namespace brivet::platform
