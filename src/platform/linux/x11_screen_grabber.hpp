// Grabs one rectangle of the root window into memory, with the pointer drawn
// over it where the server can tell its image.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/screen_source.hpp"

namespace brivet::platform::x11 {

struct Rect {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// The primary monitor's rectangle: the RandR primary output's CRTC, else the
// CRTC that shows the point (0,0), else the whole root window.
Rect primary_monitor_rect(const Connection& conn);

class Grabber {
public:
    // Checks the screen's pixel format and sets up shared memory.
    static Result<std::unique_ptr<Grabber>> create(Connection conn, Rect rect);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // Takes a new image; the view stays valid until the next grab.
    Result<FrameView> grab();
    bool broken() const { return conn_.broken(); }

private:
    Grabber(Connection conn, Rect rect) : conn_(std::move(conn)), rect_(rect) {}
    Result<void> attach_shared_memory();

    Connection conn_;
    Rect rect_;
    bool cursor_ = false;
    // Shared memory segment (MIT-SHM) or a plain buffer when it is missing.
    std::uint32_t shm_seg_ = 0;
    void* shm_addr_ = nullptr;
    std::vector<std::uint8_t> plain_;
    std::size_t size_ = 0;
};

}  // namespace brivet::platform::x11
