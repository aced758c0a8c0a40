// Whether the window in front covers its whole monitor (a game in full
// screen, a full-screen video): the upload thread holds off then.
#pragma once

namespace brivet::platform {

class FullscreenProbe {
public:
    virtual ~FullscreenProbe() = default;
    // False when there is no window in front or a query fails.
    virtual bool foreground_is_fullscreen() = 0;
};

}  // namespace brivet::platform
