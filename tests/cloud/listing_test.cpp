// Reading bucket listing pages by text search.
#include "cloud/listing.hpp"

#include <gtest/gtest.h>

namespace brivet::cloud {
namespace {

// Builds one <Contents> element with Key, LastModified and Size, in the order a bucket listing
// gives them.
std::string entry(const std::string& key, const std::string& size, const std::string& time) {
    return "<Contents><Key>" + key + "</Key><LastModified>" + time + "</LastModified><Size>" + size +
           "</Size></Contents>";
}

TEST(Listing, EntriesKeepOnlyMp4KeysAndDecodeXmlEscapes) {
    // Of the five Contents elements, movie.mov is dropped for its extension and the last for
    // having no Key. UP.MP4 is kept, so the extension match ignores case. "+12" parses, while "-1"
    // and the time "short" give 0. XML escapes in keys are decoded.
    const std::string page =
        "<ListBucketResult><Name>clips</Name>" + entry("a/b.mp4", "10", "2024-05-01T10:20:30.000Z") +
        entry("UP.MP4", "+12", "2024-05-01T10:20:31.000Z") + entry("movie.mov", "1", "2024-05-01T10:20:30.000Z") +
        entry("x&amp;y &#x27;q&#39; &lt;3&gt;.mp4", "-1", "short") + "<Contents><Size>5</Size></Contents>" +
        "<IsTruncated>false</IsTruncated></ListBucketResult>";
    auto p = parse_listing_page(page);
    ASSERT_EQ(p.objects.size(), 3u);
    EXPECT_EQ(p.objects[0].key, "a/b.mp4");
    EXPECT_EQ(p.objects[0].size_bytes, 10u);
    EXPECT_EQ(p.objects[0].modified, 1714558830u);
    EXPECT_EQ(p.objects[1].key, "UP.MP4");
    EXPECT_EQ(p.objects[1].size_bytes, 12u);
    EXPECT_EQ(p.objects[2].key, "x&y 'q' <3>.mp4");
    EXPECT_EQ(p.objects[2].size_bytes, 0u);
    EXPECT_EQ(p.objects[2].modified, 0u);
    EXPECT_FALSE(p.next_token);
    EXPECT_TRUE(parse_listing_page("<ListBucketResult></ListBucketResult>").objects.empty());
}

// A continuation token is taken only when IsTruncated reads exactly "true", in lower case. The
// token itself is unescaped. A truncated page with no token gives none.
TEST(Listing, ContinuationOnlyWhenTruncatedIsExactlyTrue) {
    EXPECT_EQ(
        parse_listing_page("<IsTruncated>true</IsTruncated><NextContinuationToken>a+b/c=&amp;</NextContinuationToken>")
            .next_token,
        "a+b/c=&");
    EXPECT_FALSE(parse_listing_page("<IsTruncated>true</IsTruncated>").next_token);
    EXPECT_FALSE(parse_listing_page("<IsTruncated>false</IsTruncated><NextContinuationToken>t</NextContinuationToken>")
                     .next_token);
    EXPECT_FALSE(parse_listing_page("<IsTruncated>True</IsTruncated><NextContinuationToken>t</NextContinuationToken>")
                     .next_token);
}

// Only the first element written exactly as <a> matches. An element with attributes is not found,
// an unclosed element gives nullopt, and an empty one gives "".
TEST(Listing, TagTextIsTheFirstPlainElement) {
    EXPECT_EQ(xml_tag_text("<a>1</a><a>2</a>", "a"), "1");
    EXPECT_EQ(xml_tag_text("<a x=\"1\">1</a>", "a"), std::nullopt);
    EXPECT_EQ(xml_tag_text("<a>1", "a"), std::nullopt);
    EXPECT_EQ(xml_tag_text("<a></a>", "a"), "");
}

TEST(Listing, Sizes) {
    // An optional leading '+' is allowed, then digits only. A sign alone, a minus, other
    // characters, an empty or absent text, or a value above the uint64 maximum all give 0.
    const std::vector<std::pair<std::optional<std::string_view>, std::uint64_t>> cases = {
        {"12", 12},
        {"+12", 12},
        {"-1", 0},
        {"", 0},
        {"12a", 0},
        {"+", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {std::nullopt, 0},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_listing_size(text), want) << text.value_or("<none>");
}

TEST(Listing, Times) {
    // Both short and full forms give the same seconds, and so do other separators and a trailing
    // "+02:00" offset, so the offset is ignored. A string with its last seconds digit cut off
    // fails. Times at or before the epoch give 0, which is the same value as failure. A '+' before
    // the month digit is accepted, but "0x" and non-ASCII bytes are not.
    const std::vector<std::pair<std::optional<std::string_view>, std::uint64_t>> cases = {
        {"2024-05-01T10:20:30.000Z", 1714558830},  {"2024-05-01T10:20:30", 1714558830},
        {"2024/05/01 10.20.30+02:00", 1714558830}, {"2024-05-01T10:20:3", 0},
        {"1969-12-31T23:59:59.000Z", 0},           {"1970-01-01T00:00:00.000Z", 0},
        {"2024-+5-01T10:20:30.000Z", 1714558830},  {"2024-0x-01T10:20:30.000Z", 0},
        {"2024-\xC3\xA9-01T10:20:30Z", 0},         {std::nullopt, 0},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_listing_time(text), want) << text.value_or("<none>");
}

TEST(Listing, DisplayNames) {
    // The name is the part after the last slash, with its ".mp4" ending removed. A doubled
    // lower-case ending goes entirely. An upper-case ".MP4" after a lower-case one leaves the
    // lower-case one. Mixed case ".Mp4" is not removed. A key ending in '/' gives "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b.mp4.mp4", "b"},   {"a/b.MP4", "b"},   {"a/b.Mp4", "b.Mp4"}, {"a/", ""},
        {"b.mp4.MP4", "b.mp4"}, {"plain", "plain"}, {"x/y/z.mp4", "z"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(object_display_name(key), name) << key;
}

TEST(Listing, XmlUnescape) {
    // Named entities and decimal and hex references are decoded, with either case of 'x'. Unknown
    // names, a bare '&', a surrogate code point and an empty reference stay literal. References
    // above ASCII come out as UTF-8 bytes.
    EXPECT_EQ(xml_unescape("a&amp;b&lt;&gt;&quot;&apos;&#38;&#x26;&#X41;"), "a&b<>\"'&&A");
    EXPECT_EQ(xml_unescape("&#xE9;&#233;"), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(xml_unescape("&unknown; & &#xD800; &#;"), "&unknown; & &#xD800; &#;");
}

}  // namespace
}  // namespace brivet::cloud
