// Reading a page's call message, {"cmd": name, "args": {...}, "bytes": bool},
// as both bridges receive it: with the same strict reader as brivet-invoke,
// so a key given twice anywhere in the call rejects it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/desktop_shell.hpp"

namespace brivet {

// The call from a message sent by `window`. When the message may name its own
// window (the test bridge), a "window" text in it takes the place of `window`.
// Fails with "invalid call: {reason}" when the text is not one JSON object
// with a "cmd" text, or repeats a key.
Result<platform::PageCall> page_call_from_message(std::string_view text, std::string window, bool message_names_window);

}  // namespace brivet
