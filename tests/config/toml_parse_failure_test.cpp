// The words of toml++'s own parse failures, read into kinds. The documents
// go through the real parser, so a toml++ that words a failure differently
// fails here.
#include "config/toml_parse_failure.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

namespace brivet {
namespace {

// Depends on toml::parse throwing toml::parse_error, as toml++ does when built with exceptions; a
// document that parses marks the test failed and yields an empty description.
std::string description_of_failure(const char* document) {
    try {
        (void)toml::parse(document);
    } catch (const toml::parse_error& err) {
        return std::string(err.description());
    }
    ADD_FAILURE() << "parsed without a failure: " << document;
    return {};
}

// quoted is the text the classifier pulls from the description: integer literals come back with
// underscores removed, a newline as the two characters backslash and n, and the hex float and
// unterminated-string failures carry none.
TEST(TomlParseFailure, DescriptionsOfTheParserAreReadIntoKinds) {
    using enum TomlParseFailureKind;
    const struct {
        const char* document;
        TomlParseFailureKind kind;
        std::optional<std::string> quoted;
    } cases[] = {
        {"fps = 1\nfps = 2\n", redefined_key, "fps"},
        {"[cloud]\nenabled = true\n[cloud]\n", redefined_key, "cloud"},
        {"[[audio_apps]]\nname = 'a'\nname = 'b'\n", redefined_key, "name"},
        {"qp = 99999999999999999999\n", integer_beyond_64_bits, "99999999999999999999"},
        {"qp = 0x1_0000_0000_0000_0000\n", integer_beyond_64_bits, "0x10000000000000000"},
        {"storage_limit_gb = 0x1p3\n", float_literal, std::nullopt},
        {"storage_limit_gb = 1e400\n", float_literal, "1e400"},
        {"storage_limit_gb = infx\n", float_literal, "x"},
        {"storage_limit_gb = 1.5e\n", float_literal, "\\n"},
        {"hotkey = \"F9\n", other, std::nullopt},
        {"fps = [1,,2]\n", other, "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const std::string description = description_of_failure(c.document);
        // Traces the parser's own wording, so a mismatch shows the exact text the classifier was
        // given.
        SCOPED_TRACE(description);
        const TomlParseFailure failure = classify_toml_parse_failure(description);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.quoted, c.quoted);
    }
}

}  // namespace
}  // namespace brivet
