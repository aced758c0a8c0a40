// A GInputStream over a response body made of literal pieces and ranges of an
// open file, so large files are streamed rather than read whole.
#pragma once

#include <gio/gio.h>

#include <vector>

#include "base/byte_ranges.hpp"
#include "base/unique_fd.hpp"

namespace brivet {

// Takes ownership of the file descriptor.
GInputStream* segment_stream_new(UniqueFd file, std::vector<BodySegment> body);

}  // namespace brivet
