/*
 * Tests parse_json_strict and to_json_text. Parsing refuses a key repeated within one object at
 * any depth, as well as truncated, trailing or invalid input, and every such failure has kind
 * bad_input. Parsed objects are written with keys in byte order, while OrderedJson keeps insertion
 * order.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(Json, StrictParseRefusesRepeatedKeysAtAnyDepth) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: accepted
    };
    // Only repeats within the same object fail; the same key in separate objects, whether side by
    // side or in an array, is accepted.
    const Case cases[] = {
        {R"({"a":1,"b":2})", nullptr},
        {R"({"a":1,"a":2})", "duplicate key `a`"},
        {R"({"x":{"k":1,"k":2}})", "duplicate key `k`"},
        {R"([{"k":1},{"k":2}])", nullptr},
        {R"({"a":{"k":1},"b":{"k":1}})", nullptr},
    };
    for (const auto& c : cases) {
        auto r = parse_json_strict(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(r) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().chained(), c.error) << c.text;
        }
    }
    EXPECT_FALSE(parse_json_strict("{\"a\":"));
    EXPECT_FALSE(parse_json_strict("{} trailing"));
}

TEST(Json, StrictParseFailuresAreBadInput) {
    for (const char* text : {R"({"a":1,"a":2})", "{\"a\":", "{} trailing", "", "\xff"}) {
        auto r = parse_json_strict(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().kind(), ErrorKind::bad_input) << r.error().chained();
    }
}

TEST(Json, ReadKeysInByteOrderWriteInDeclaredOrder) {
    auto r = parse_json_strict(R"({"b":1,"a":{"z":1,"y":[1,2.5,"\u00e9"]}})");
    ASSERT_TRUE(r);
    // The unicode escape comes back as a literal UTF-8 character, the object keys are sorted, and
    // 2.5 and the integers keep their form.
    EXPECT_EQ(to_json_text(*r), R"({"a":{"y":[1,2.5,"é"],"z":1},"b":1})");
    OrderedJson o;
    o["zeta"] = "line\nbreak \"q\"";
    o["alpha"] = 0.1;
    EXPECT_EQ(to_json_text(o), R"({"zeta":"line\nbreak \"q\"","alpha":0.1})");
}

}  // namespace
}  // namespace brivet
