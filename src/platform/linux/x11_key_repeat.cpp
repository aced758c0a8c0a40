/*
 * Asks the X server, through XKB, to turn on detectable auto-repeat for one connection. It first
 * negotiates the XKB version and then sets the per-client flag, failing when either step is
 * refused or the feature is unsupported.
 */
#include "platform/linux/x11_key_repeat.hpp"

// The rename is undone right after the include, so it touches nothing else in this file.
#define explicit explicit_  // xkb.h names a struct member "explicit"
#include <xcb/xkb.h>
#undef explicit

#include "platform/linux/x11_connection.hpp"

namespace brivet::platform::x11 {

Result<void> enable_detectable_auto_repeat(xcb_connection_t* conn) {
    xcb_generic_error_t* raw_error = nullptr;
    XcbReply<xcb_xkb_use_extension_reply_t> version(xcb_xkb_use_extension_reply(
        conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), &raw_error));
    // Holding the raw error frees it on every return path, and reset reuses the same holder for
    // the second request.
    XcbReply<xcb_generic_error_t> error(raw_error);
    if (error) return fail(Error(describe_x_error(*error)).context("the X server refused XKB"));
    if (!version || !version->supported) return fail("the X server has no usable XKB extension");

    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), &raw_error));
    error.reset(raw_error);
    if (error) return fail(Error(describe_x_error(*error)).context("could not set detectable auto-repeat"));
    // The flag is sent in both the change mask and the value, and the reply must show it both
    // supported and now on.
    if (!flags || (flags->supported & flag) == 0 || (flags->value & flag) == 0) {
        return fail("the X server does not support detectable auto-repeat");
    }
    return {};
}

}  // namespace brivet::platform::x11
