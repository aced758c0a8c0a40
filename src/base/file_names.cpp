#include "base/file_names.hpp"

namespace brivet {

std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the start of the character that
    // the limit would split; a character that fits whole is kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string fitted_file_name(std::string_view stem, std::string_view ending) {
    const std::size_t room = ending.size() >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - ending.size();
    std::string name(utf8_prefix_within(stem, room));
    name += ending;
    return name;
}

}  // namespace brivet
