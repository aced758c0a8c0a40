/*
 * Checks how page_call_from_message turns the page's JSON text into a call: the command, its args
 * as JSON text, the bytes flag and the window it is credited to. Anything it cannot accept becomes
 * an error whose chained text names the reason. The third argument decides whether a window named
 * in the message replaces the one passed in. Malformed, duplicated or too deeply nested messages
 * must fail with exact error texts.
 */
#include "platform/linux/page_call_message.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(PageCallMessage, ReadsTheCallStrictly) {
    auto call =
        page_call_from_message(R"({"cmd":"delete_clip","args":{"path":"/c/a.mp4"},"bytes":false})", "main", false);
    ASSERT_TRUE(call) << call.error().chained();
    EXPECT_EQ(call->command, "delete_clip");
    EXPECT_EQ(call->args_json, R"({"path":"/c/a.mp4"})");
    EXPECT_FALSE(call->bytes_payload);
    EXPECT_EQ(call->window, "main");

    // Only the test bridge lets the message name its window.
    const char* from_overlay = R"({"cmd":"overlay_ready","window":"overlay"})";
    // With the third argument false, the message's own window field is ignored and the given
    // "main" stands; with it true, the named "overlay" wins.
    EXPECT_EQ(page_call_from_message(from_overlay, "main", false)->window, "main");
    EXPECT_EQ(page_call_from_message(from_overlay, "main", true)->window, "overlay");
    // A message with no args field comes back with args_json "{}".
    EXPECT_EQ(page_call_from_message(from_overlay, "main", true)->args_json, "{}");

    // Duplicate keys are refused wherever they sit, from the top level down to an object inside an
    // array inside args. A cmd that is missing or is not a string gives the same error in both
    // cases.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {R"({"cmd":"delete_clip","args":{"path":"a.mp4","path":"b.mp4"}})", "invalid call: duplicate key `path`"},
        {R"({"cmd":"export_clip","args":{"request":{"segments":[{"start":0,"start":1}]}}})",
         "invalid call: duplicate key `start`"},
        {R"({"cmd":"get_status","cmd":"save_clip"})", "invalid call: duplicate key `cmd`"},
        {R"(["get_status"])", "invalid call: not an object"},
        {R"({"args":{}})", "invalid call: no command name"},
        {R"({"cmd":5})", "invalid call: no command name"},
    };
    for (const auto& r : refused) {
        auto bad = page_call_from_message(r.text, "main", true);
        ASSERT_FALSE(bad) << r.text;
        EXPECT_EQ(bad.error().chained(), r.error) << r.text;
    }
    // Text cut off before its closing brace fails too; only the error's prefix is fixed, and the
    // rest comes from the JSON reader.
    auto broken = page_call_from_message(R"({"cmd":"get_status")", "main", false);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().chained().starts_with("invalid call: ")) << broken.error().chained();
}

// A call nested `levels` deep in all: the call object, then its args, then
// arrays or objects inside each other.
std::string nested_call(std::size_t levels, bool objects) {
    // For levels 2 with objects this builds {"cmd":"get_status","args":{"a":0}}. The call object
    // counts as one level and each of the levels - 1 opens adds one more, so 64 puts 63 containers
    // under args.
    std::string open = objects ? R"({"a":)" : "[";
    std::string close = objects ? "}" : "]";
    std::string text = R"({"cmd":"get_status","args":)";
    for (std::size_t i = 1; i < levels; ++i) text += open;
    text += "0";
    for (std::size_t i = 1; i < levels; ++i) text += close;
    return text + "}";
}

TEST(PageCallMessage, RefusesCallsNestedDeeperThanTheLimitWithoutRecursing) {
    const struct {
        std::size_t levels;
        bool objects;
        bool accepted;
    } cases[] = {
        {64, false, true},
        {64, true, true},
        {65, false, false},
        {65, true, false},
        // About 100 KB of nesting: deep enough to overflow a recursive reader or writer.
        {50'000, false, false},
        {50'000, true, false},
    };
    // 64 levels is the last depth accepted and 65 the first refused, for arrays and objects alike.
    // Each case is read both with and without the window flag.
    for (const auto& c : cases) {
        const std::string text = nested_call(c.levels, c.objects);
        for (bool names_window : {false, true}) {
            auto call = page_call_from_message(text, "main", names_window);
            if (c.accepted) {
                ASSERT_TRUE(call) << c.levels << ": " << call.error().chained();
                EXPECT_EQ(call->command, "get_status");
            } else {
                ASSERT_FALSE(call) << c.levels;
                EXPECT_EQ(call.error().chained(), "invalid call: nested deeper than 64 levels") << c.levels;
            }
        }
    }
}

}  // namespace
}  // namespace brivet
