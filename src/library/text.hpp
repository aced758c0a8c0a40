// Text helpers of the library: file-name bytes shown as UTF-8 text, and the
// Unicode white-space trim used for labels and markers.
#pragma once

#include <string>
#include <string_view>

namespace brivet {

// The bytes as UTF-8 text; each ill-formed sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The text without leading and trailing Unicode White_Space characters.
// The input must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace brivet
