// Reading a ListObjectsV2 page by plain text search: the entries, their keys,
// sizes and times, and the continuation token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivet::cloud {

struct ListedObject {
    std::string key;  // XML escapes decoded
    std::uint64_t size_bytes = 0;
    std::uint64_t modified = 0;  // seconds since 1970, UTC
};

struct ListingPage {
    std::vector<ListedObject> objects;  // only keys ending in ".mp4", any case
    // The token for the next page, decoded; set only when the page says it
    // is truncated ("true" exactly) and names a token.
    std::optional<std::string> next_token;
};

// The text between the first "<name>" and the first "</name>" after it.
std::optional<std::string_view> xml_tag_text(std::string_view text, std::string_view name);

// Decodes the five predefined XML entities and numeric character references;
// anything else stays as written.
std::string xml_unescape(std::string_view text);

// An unsigned decimal with an optional leading "+"; 0 for anything else.
std::uint64_t parse_listing_size(std::optional<std::string_view> text);

// "YYYY-MM-DDTHH:MM:SS..." read at fixed positions as UTC; 0 when it cannot
// be read or lies before 1970.
std::uint64_t parse_listing_time(std::optional<std::string_view> text);

// The last part of the key, less every trailing ".mp4", then every trailing ".MP4".
std::string object_display_name(std::string_view key);

ListingPage parse_listing_page(std::string_view page);

}  // namespace brivet::cloud
