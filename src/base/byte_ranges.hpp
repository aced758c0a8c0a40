// Byte-range requests (RFC 9110): one range is answered with 206 and a
// Content-Range, several with a multipart/byteranges body, none that can be
// satisfied with 416. The body is described as segments so large files are
// streamed, never read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivet {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    bool operator==(const ByteRange&) const = default;
};

struct RangeRequest {
    enum class Kind { whole, ranges, unsatisfiable } kind = Kind::whole;
    std::vector<ByteRange> ranges;
};

// A Range header against a file of `size` bytes. An absent, unknown or
// malformed header asks for the whole file.
RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t size);

// One piece of a response body: literal bytes, or bytes of the file.
struct BodySegment {
    std::string literal;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool from_file = false;
};

struct RangedResponse {
    int status = 200;
    std::string reason;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<BodySegment> body;
    std::uint64_t content_length() const;
};

// The response for a file of `size` bytes and media type `type`.
RangedResponse ranged_response(std::uint64_t size, const std::string& type, std::optional<std::string_view> range,
                               const std::string& boundary);

}  // namespace brivet
