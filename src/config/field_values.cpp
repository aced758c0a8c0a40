/*
 * Turns a path into its native text, but only when that text is valid UTF-8.
 */
#include "config/field_values.hpp"

#include "base/unicode_text.hpp"

namespace brivet {

Result<std::string> path_as_text(const std::filesystem::path& path) {
    if (!is_valid_utf8(path.native())) return fail("path contains invalid UTF-8 characters");
    return path.native();
}

}  // namespace brivet
