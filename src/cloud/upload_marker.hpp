// Writing the upload marker: the file "<folder>/.dulo/<stem>.url" beside a
// clip that holds the URL of the bucket object with the clip's copy. The
// clip library reads it (library/upload_marker_reader.hpp); its presence is
// what "uploaded" means everywhere in the program.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace brivet::cloud {

// Records the URL for the clip (its bytes exactly, no line end), creating the
// hidden folder when needed and replacing the marker through a temporary
// file. Fails with "clip path has no parent" or "could not record upload
// marker" over the system's error.
Result<void> write_upload_marker(const std::filesystem::path& clip, std::string_view url);

}  // namespace brivet::cloud
