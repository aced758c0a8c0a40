// Reading a clip's upload marker ".dulo/<stem>.url", the URL of its copy in
// cloud storage. Its presence is what "uploaded" means to the clip list and
// to retention.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brivet {

// The marker's text trimmed of Unicode white space (possibly empty); absent
// when there is no marker or it is unreadable or not UTF-8.
std::optional<std::string> read_upload_marker(const std::filesystem::path& clip);

}  // namespace brivet
