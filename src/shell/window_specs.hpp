// The program's two windows: the main window the pages live in, and the
// click-through overlay that shows notices over a game.
#pragma once

#include "platform/desktop_shell.hpp"

namespace brivet {

platform::WindowSpec main_window_spec();
platform::WindowSpec overlay_window_spec();

}  // namespace brivet
