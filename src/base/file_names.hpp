// Names the program derives from other names (numbered copies, temporary
// files, side files) must stay within what a file system takes for one file
// name: the stem is cut, between UTF-8 characters, so that stem and ending
// fit together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivet {

// The most bytes Linux file systems take in one file name.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The longest start of `text` of at most `max_bytes` bytes that ends between
// UTF-8 characters (a stray continuation byte counts as a character).
std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes);

// `stem` followed by `ending`, the stem cut so that the whole name holds at
// most kMaxFileNameBytes bytes (`ending` is kept whole).
std::string fitted_file_name(std::string_view stem, std::string_view ending);

}  // namespace brivet
