// Byte-range requests (RFC 9110): one range is answered with 206 and a
// Content-Range, several with a multipart/byteranges body, none that can be
// satisfied with 416. Overlapping and touching ranges are joined, and a
// request that still asks for more than a few separate pieces gets the whole
// file, so a response is never larger than the file and its part heads.
// The body is described as segments so large files are streamed, never read
// whole.
#pragma once

#include <cstddef>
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

// More separate ranges than this in one request are answered with the whole
// file: players ask for one, rarely two.
inline constexpr std::size_t kMostRanges = 16;

// A Range header against a file of `size` bytes, its ranges joined where they
// overlap or touch and put in file order. An absent, unknown or malformed
// header, or one with more than kMostRanges separate ranges, asks for the
// whole file.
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
