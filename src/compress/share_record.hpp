// The side record of a share copy: which source file, at which size and
// modification time, it was made from. A copy is handed out again only when
// its record matches the clip as it is now, so a copy of another clip with
// the same name, or of an older version of this one, is never reused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace brivet::compress {

struct ShareSource {
    std::string path;  // absolute
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const ShareSource&) const = default;
};

// The source's facts now, if its metadata can be read.
std::optional<ShareSource> share_source_of(const std::filesystem::path& source);

// ".{copy name}.source.json" beside the copy.
std::filesystem::path share_record_path(const std::filesystem::path& copy);

std::optional<ShareSource> read_share_record(const std::filesystem::path& copy);
Result<void> write_share_record(const std::filesystem::path& copy, const ShareSource& source);

}  // namespace brivet::compress
