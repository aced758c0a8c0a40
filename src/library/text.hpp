// Text helpers of the library: file-name bytes shown as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode_text.hpp"  // trim_unicode_space, used with these helpers

namespace brivet {

// The bytes as UTF-8 text; each ill-formed sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace brivet
