// Bytes as UTF-8 text, each byte that does not belong to a well-formed
// sequence replaced by U+FFFD (for showing the output of external programs
// and the names of windows and processes). base/unicode_text.hpp has the
// variant that replaces each ill-formed sequence once.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode_text.hpp"

namespace brivet {

std::string utf8_lossy(std::string_view bytes);

}  // namespace brivet
