/*
 * Turns a Range header into sorted, merged byte ranges, then into a status, headers and a body
 * made of literal and file segments. parse_range_header falls back to the whole file for anything
 * it cannot read and drops ranges that start past the end. It reports unsatisfiable only when
 * specs were present but none fit. ranged_response then picks 200, 416 or 206, and wraps each of
 * several ranges in a multipart head built with the caller's boundary.
 */
#include "base/byte_ranges.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace brivet {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// from_chars rejects a sign, leading spaces and values too big for 64 bits. Requiring it to
// consume every character also rejects trailing text such as "10x".
std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Overlapping or touching ranges become one, in file order, so no byte is
// sent twice however the request repeats it.
void coalesce(std::vector<ByteRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    // Only called with a non-empty vector, so ranges[0] starts as the first kept range.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        ByteRange& last = ranges[kept];
        // Touching ranges join too: 0-99 and 100-199 become 0-199.
        if (ranges[i].first <= last.last + 1) {
            last.last = std::max(last.last, ranges[i].last);
        } else {
            ranges[++kept] = ranges[i];
        }
    }
    ranges.resize(kept + 1);
}

}  // namespace

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t size) {
    RangeRequest whole;
    if (!header) return whole;
    std::string_view h = trim(*header);
    constexpr std::string_view unit = "bytes=";
    if (h.size() < unit.size()) return whole;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        // The unit is compared without regard to case, so "Bytes=" is accepted.
        if (std::tolower(static_cast<unsigned char>(h[i])) != unit[i]) return whole;
    }
    h.remove_prefix(unit.size());

    RangeRequest out;
    out.kind = RangeRequest::Kind::ranges;
    bool any_spec = false;
    while (!h.empty()) {
        auto comma = h.find(',');
        std::string_view spec = trim(h.substr(0, comma));
        // Empty pieces, as in "0-1,,5-6", are skipped below rather than rejected.
        h = comma == std::string_view::npos ? std::string_view{} : h.substr(comma + 1);
        if (spec.empty()) continue;
        any_spec = true;
        auto dash = spec.find('-');
        if (dash == std::string_view::npos) return whole;
        std::string_view a = trim(spec.substr(0, dash));
        std::string_view b = trim(spec.substr(dash + 1));
        // For a 1000-byte file, "-300" gives 700-999 and "-5000" gives 0-999.
        if (a.empty()) {  // suffix: the last n bytes
            auto n = parse_u64(b);
            if (!n) return whole;
            if (*n == 0 || size == 0) continue;
            std::uint64_t len = std::min(*n, size);
            out.ranges.push_back({size - len, size - 1});
            continue;
        }
        auto first = parse_u64(a);
        if (!first) return whole;
        // An open end such as "500-" runs to the last byte, and a stated end past the file is
        // clipped to it.
        std::uint64_t last = size == 0 ? 0 : size - 1;
        if (!b.empty()) {
            auto l = parse_u64(b);
            if (!l || *l < *first) return whole;
            last = std::min(*l, last);
        }
        // On an empty file every range lands here, so a request with specs ends as 416.
        if (*first >= size) continue;  // this range cannot be served
        out.ranges.push_back({*first, last});
    }
    // A header of just "bytes=" or of only commas is treated as absent.
    if (!any_spec) return whole;
    if (out.ranges.empty()) {
        out.kind = RangeRequest::Kind::unsatisfiable;
        return out;
    }
    coalesce(out.ranges);
    // The limit is checked after merging, so many overlapping ranges count as the one range they
    // merge into.
    if (out.ranges.size() > kMostRanges) return whole;
    return out;
}

std::uint64_t RangedResponse::content_length() const {
    std::uint64_t n = 0;
    for (const auto& s : body) n += s.from_file ? s.length : s.literal.size();
    return n;
}

RangedResponse ranged_response(std::uint64_t size, const std::string& type, std::optional<std::string_view> range,
                               const std::string& boundary) {
    RangedResponse r;
    r.headers.push_back({"Accept-Ranges", "bytes"});
    RangeRequest req = parse_range_header(range, size);
    switch (req.kind) {
        case RangeRequest::Kind::whole:
            r.status = 200;
            r.reason = "OK";
            r.content_type = type;
            // An empty file gets no body segment at all.
            if (size > 0) r.body.push_back({{}, 0, size, true});
            return r;
        case RangeRequest::Kind::unsatisfiable:
            r.status = 416;
            r.reason = "Range Not Satisfiable";
            r.content_type = "text/plain";
            r.headers.push_back({"Content-Range", fmt::format("bytes */{}", size)});
            return r;
        case RangeRequest::Kind::ranges:
            break;
    }
    r.status = 206;
    r.reason = "Partial Content";
    if (req.ranges.size() == 1) {
        const auto& one = req.ranges.front();
        r.content_type = type;
        r.headers.push_back({"Content-Range", fmt::format("bytes {}-{}/{}", one.first, one.last, size)});
        // Ends are inclusive, so 100-199 sends 100 bytes.
        r.body.push_back({{}, one.first, one.last - one.first + 1, true});
        return r;
    }
    r.content_type = "multipart/byteranges; boundary=" + boundary;
    for (const auto& part : req.ranges) {
        // Each part head begins with CRLF before its boundary line, so it also ends the previous
        // part's bytes.
        r.body.push_back({fmt::format("\r\n--{}\r\nContent-Type: {}\r\nContent-Range: bytes {}-{}/{}\r\n\r\n", boundary,
                                      type, part.first, part.last, size)});
        r.body.push_back({{}, part.first, part.last - part.first + 1, true});
    }
    // The closing delimiter adds "--" after the boundary.
    r.body.push_back({fmt::format("\r\n--{}--\r\n", boundary)});
    return r;
}

}  // namespace brivet
