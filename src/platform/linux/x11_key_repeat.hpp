// Detectable auto-repeat (XKB): while a key is held, the X server repeats
// only its press, with no release in between, so a held key can never look
// like a second press. Set per client connection.
#pragma once

#include <xcb/xcb.h>

#include "base/error.hpp"

namespace brivet::platform::x11 {

// Turns detectable auto-repeat on for this connection; an error when the
// server has no XKB or does not support it.
Result<void> enable_detectable_auto_repeat(xcb_connection_t* conn);

}  // namespace brivet::platform::x11
