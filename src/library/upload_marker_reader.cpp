/*
 * Answers a clip's upload marker text, trimmed, or nothing when there is no marker path, the read
 * fails, or the text is not UTF-8.
 */
#include "library/upload_marker_reader.hpp"

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "library/clip_layout.hpp"

namespace brivet {

std::optional<std::string> read_upload_marker(const std::filesystem::path& clip) {
    auto path = upload_marker_path(clip);
    if (!path) return std::nullopt;
    auto text = read_file(*path);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::string(trim_unicode_space(*text));
}

}  // namespace brivet
