// Screen capture of the primary monitor on an X display through XCB, with
// MIT-SHM when the server offers it.
#pragma once

#include <memory>

#include "platform/screen_source.hpp"

namespace brivet::platform {

std::unique_ptr<ScreenSource> make_x11_screen_source();

}  // namespace brivet::platform
