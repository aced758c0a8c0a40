/*
 * Reads a ListObjectsV2 response with plain string search instead of an XML parser. The page is
 * cut at each "<Contents>"; from each piece the first Key, Size and LastModified are taken, and
 * only keys ending in ".mp4" are kept. Keys and the continuation token have XML entities decoded.
 * Times are read at fixed positions and turned into Unix seconds through days_from_civil from
 * sigv4.
 */
#include "cloud/listing.hpp"

#include <charconv>

#include "base/unicode_text.hpp"
#include "cloud/sigv4.hpp"

namespace brivet::cloud {

namespace {

bool ends_with_mp4_any_case(std::string_view key) {
    if (key.size() < 4) return false;
    // Only the last four characters are lower-cased and compared, so "clip.MP4" and "clip.Mp4"
    // both match.
    std::string tail(key.substr(key.size() - 4));
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".mp4";
}

// A numeric character reference body ("#38", "#x26"): its code point, if valid.
std::optional<char32_t> numeric_reference(std::string_view body) {
    // A reference needs '#' and at least one more character; "#x" alone becomes empty below and is
    // rejected.
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    int base = 10;
    body.remove_prefix(1);
    if (body[0] == 'x' || body[0] == 'X') {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    std::uint32_t value = 0;
    // The whole body must be digits of the base: "#x26" gives 0x26, while "#38a" fails.
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, base);
    if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
    // Zero, values past the last Unicode code point and surrogate halves are rejected, so the '&'
    // stays literal.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// A signed decimal field of fixed width: an optional sign, then digits only.
std::optional<std::int64_t> fixed_field(std::string_view text, std::size_t from, std::size_t to) {
    // Both bounds are inclusive, so (0, 3) reads four characters; parse_listing_time checks the
    // length before calling.
    std::string_view f = text.substr(from, to - from + 1);
    bool negative = false;
    if (!f.empty() && (f[0] == '+' || f[0] == '-')) {
        negative = f[0] == '-';
        f.remove_prefix(1);
    }
    if (f.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return std::nullopt;
        // The fields are at most four characters wide, so v cannot overflow.
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

}  // namespace

std::optional<std::string_view> xml_tag_text(std::string_view text, std::string_view name) {
    // Only a bare tag matches; "<Key attr=...>" is not found.
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    auto start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    // The close tag is searched only after the open tag, so a stray earlier "</name>" is ignored.
    auto end = text.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(start, end - start);
}

std::string xml_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        auto amp = text.find('&');
        // Copies the text before the '&'; with no '&' left this copies the rest and the loop ends.
        out.append(text.substr(0, amp));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp);
        auto semi = text.find(';');
        // Without a ';' the body is empty, no entity matches, and the '&' is kept as written.
        std::string_view body = semi == std::string_view::npos ? std::string_view{} : text.substr(1, semi - 1);
        std::optional<std::string> replacement;
        if (body == "amp")
            replacement = "&";
        else if (body == "lt")
            replacement = "<";
        else if (body == "gt")
            replacement = ">";
        else if (body == "quot")
            replacement = "\"";
        else if (body == "apos")
            replacement = "'";
        else if (auto cp = numeric_reference(body)) {
            replacement.emplace();
            // The code point is written as UTF-8, so "&#233;" becomes two bytes.
            append_utf8(*replacement, *cp);
        }
        if (replacement) {
            out += *replacement;
            text.remove_prefix(semi + 1);
        } else {
            out.push_back('&');
            // For an unknown entity only the '&' is used up; the rest, as in "&foo;", is copied as
            // ordinary text.
            text.remove_prefix(1);
        }
    }
    return out;
}

std::uint64_t parse_listing_size(std::optional<std::string_view> text) {
    if (!text) return 0;
    std::string_view t = *text;
    // A leading '+' is allowed; a '-', trailing junk or a value too large for 64 bits gives 0.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return 0;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return 0;
    return v;
}

std::uint64_t parse_listing_time(std::optional<std::string_view> text) {
    // Separators are not checked, and anything after the seconds (fractions, 'Z') is ignored; the
    // time is always taken as UTC.
    if (!text || text->size() < 19) return 0;
    const std::string_view t = *text;
    auto year = fixed_field(t, 0, 3);
    auto month = fixed_field(t, 5, 6);
    auto day = fixed_field(t, 8, 9);
    auto hour = fixed_field(t, 11, 12);
    auto minute = fixed_field(t, 14, 15);
    auto second = fixed_field(t, 17, 18);
    if (!year || !month || !day || !hour || !minute || !second) return 0;
    // Days times 86400 plus the time of day; a time of "01:02:03" adds 3723 seconds.
    const std::int64_t secs = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    // A time before 1970 gives a negative count, which is clamped to 0.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::string object_display_name(std::string_view key) {
    auto slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    while (name.ends_with(".mp4")) name.remove_suffix(4);
    while (name.ends_with(".MP4")) name.remove_suffix(4);
    return std::string(name);
}

ListingPage parse_listing_page(std::string_view page) {
    ListingPage out;
    constexpr std::string_view marker = "<Contents>";
    auto pos = page.find(marker);
    while (pos != std::string_view::npos) {
        const auto start = pos + marker.size();
        const auto next = page.find(marker, start);
        // Each entry runs up to the next "<Contents>" or the end of the page, so the last entry
        // also holds the page's closing tags.
        const std::string_view entry =
            page.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        // pos moves on before any skip, so an entry without a key or without ".mp4" cannot loop
        // forever.
        pos = next;
        auto raw_key = xml_tag_text(entry, "Key");
        if (!raw_key) continue;
        std::string key = xml_unescape(*raw_key);
        if (!ends_with_mp4_any_case(key)) continue;
        out.objects.push_back({std::move(key), parse_listing_size(xml_tag_text(entry, "Size")),
                               parse_listing_time(xml_tag_text(entry, "LastModified"))});
    }
    auto token = xml_tag_text(page, "NextContinuationToken");
    // The token is kept only when IsTruncated is exactly "true"; "True" or " true" ends the
    // listing.
    if (token && xml_tag_text(page, "IsTruncated") == std::optional<std::string_view>("true")) {
        out.next_token = xml_unescape(*token);
    }
    return out;
}

}  // namespace brivet::cloud
