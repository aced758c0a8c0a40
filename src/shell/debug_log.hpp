// The pages' debug file: "brivet-debug.log" in the current working folder,
// one line per call, the text as the page sent it.
#pragma once

#include <string_view>

namespace brivet {

// Appends the text and a line feed; a failure is ignored.
void append_debug_log(std::string_view text);

}  // namespace brivet
