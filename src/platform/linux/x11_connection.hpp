// An owned XCB connection to the X display.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "base/error.hpp"
#include "platform/linux/c_handles.hpp"

namespace brivet::platform::x11 {

class Connection {
public:
    // Connects to $DISPLAY.
    static Result<Connection> open();

    Connection(Connection&& o) noexcept : conn_(o.conn_), screen_(o.screen_) { o.conn_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    xcb_connection_t* get() const { return conn_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    // True once the connection broke (server gone, protocol error).
    bool broken() const { return xcb_connection_has_error(conn_) != 0; }

private:
    Connection(xcb_connection_t* c, xcb_screen_t* s) : conn_(c), screen_(s) {}
    xcb_connection_t* conn_;
    xcb_screen_t* screen_;
};

// "X error {code} (request {major}.{minor})" with the name of common codes.
std::string describe_x_error(const xcb_generic_error_t& e);

}  // namespace brivet::platform::x11
