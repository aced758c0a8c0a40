// Which addresses open_url hands to the browser: only texts that begin with
// "https://" or "http://" exactly (lower case).
#pragma once

#include <string_view>

namespace brivet {

inline bool is_web_url(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace brivet
