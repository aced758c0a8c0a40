/*
 * Opens an XCB connection to the display named by DISPLAY, picks the screen that display name
 * selects, and hands back a move-only owner that disconnects on destruction or when it is
 * overwritten by a move. Failures at connect time are turned into readable messages, and
 * describe_x_error does the same for protocol errors met later on the open connection.
 */
#include "platform/linux/x11_connection.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

namespace brivet::platform::x11 {
namespace {

// Maps the codes of xcb_connection_has_error to text; any code not listed, including ones from
// newer XCB versions, falls through to its bare number.
std::string describe_connection_error(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "no server answered on the display's socket";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "request too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name could not be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return fmt::format("xcb connection error {}", code);
    }
}

}  // namespace

Result<Connection> Connection::open() {
    const char* display = std::getenv("DISPLAY");
    // DISPLAY is checked here only to give a clear message; xcb_connect reads the variable itself
    // when passed a null name.
    if (!display || !*display) return fail("no X display (DISPLAY is not set)");
    int screen_number = 0;
    // xcb_connect hands back a connection object even when it fails, so the error path must still
    // disconnect it to free it.
    xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
    if (int err = xcb_connection_has_error(conn); err != 0) {
        xcb_disconnect(conn);
        return fail(Error(describe_connection_error(err))
                        .context(fmt::format("could not connect to the X display {}", display)));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Walks the setup's root list to the screen the display name asked for; for ":0.1"
    // screen_number is 1 and the iterator advances once, and a number past the list leaves rem at
    // 0.
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return failf("X display {} has no screen {}", display, screen_number);
    }
    // The screen pointer points into setup data owned by the connection, so it stays valid only
    // while conn_ is open.
    return Connection(conn, it.data);
}

Connection& Connection::operator=(Connection&& o) noexcept {
    // The self-move guard keeps the connection from being disconnected and then kept; the source's
    // pointer is nulled so its destructor does nothing.
    if (this != &o) {
        if (conn_) xcb_disconnect(conn_);
        conn_ = std::exchange(o.conn_, nullptr);
        screen_ = o.screen_;
    }
    return *this;
}

Connection::~Connection() {
    if (conn_) xcb_disconnect(conn_);
}

// Names the most common core error codes and shows the rest only as numbers; for example,
// error_code 3 on request 12.0 reads "X error 3 (BadWindow, request 12.0)".
std::string describe_x_error(const xcb_generic_error_t& e) {
    const char* name = nullptr;
    switch (e.error_code) {
        case 2:
            name = "BadValue";
            break;
        case 3:
            name = "BadWindow";
            break;
        case 8:
            name = "BadMatch";
            break;
        case 9:
            name = "BadDrawable";
            break;
        case 10:
            name = "BadAccess";
            break;
        case 11:
            name = "BadAlloc";
            break;
        default:
            break;
    }
    if (name) return fmt::format("X error {} ({}, request {}.{})", e.error_code, name, e.major_code, e.minor_code);
    return fmt::format("X error {} (request {}.{})", e.error_code, e.major_code, e.minor_code);
}

}  // namespace brivet::platform::x11
