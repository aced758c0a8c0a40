#include "cloud/upload_marker.hpp"

#include <system_error>

#include "base/files.hpp"
#include "library/clip_layout.hpp"

namespace brivet::cloud {

Result<void> write_upload_marker(const std::filesystem::path& clip, std::string_view url) {
    auto path = upload_marker_path(clip);
    if (!path) return fail("clip path has no parent");
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    // Replaced through a temporary file, so a crash never leaves half a URL.
    if (auto written = write_file_atomic(*path, url); !written) {
        return fail(Error(written.error().innermost()).context("could not record upload marker"));
    }
    return {};
}

}  // namespace brivet::cloud
