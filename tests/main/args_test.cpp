/*
 * Checks how Args reads typed values out of an IPC Invocation. Every rejection has the form
 * "invalid args `key` for command `name`: cause". Also checks that the answer helpers escape
 * strings and write non-finite numbers as null.
 */
#include "main/ipc/args.hpp"

#include <gtest/gtest.h>

#include "main/ipc/answer.hpp"

namespace brivet::ipc {
namespace {

// Builds a JSON-argument call. The third field is false and so marks no bytes payload, and "main"
// is passed through as given.
Invocation call(const char* name, const char* json) { return Invocation{name, Json::parse(json), false, "main"}; }

TEST(Args, RequiredAndOptionalKinds) {
    struct Case {
        const char* command;
        const char* args;
        std::function<std::string(const Args&)> decode;  // "ok" or the rejection
        const char* expected;
    };
    // Turns any result into "ok" or its error text, so every case compares a single string.
    auto ok_or = [](auto r) { return r ? std::string("ok") : r.error(); };
    // Strings are not taken as booleans or numbers. An optional text may be missing or null, but a
    // required one may not be null. u32 accepts 0 to 4294967295 and nothing fractional. Key lookup
    // is case-sensitive, so "targetmb" leaves "targetMb" absent.
    const Case cases[] = {
        {"set_paused", R"({"paused":"true"})", [&](const Args& a) { return ok_or(a.boolean("paused")); },
         "invalid args `paused` for command `set_paused`: invalid type: string \"true\", expected a boolean"},
        {"set_paused", R"({})", [&](const Args& a) { return ok_or(a.boolean("paused")); },
         "invalid args `paused` for command `set_paused`: command set_paused missing required key paused"},
        {"purge_trash", R"({})", [&](const Args& a) { return ok_or(a.optional_text("name")); }, "ok"},
        {"purge_trash", R"({"name":null})", [&](const Args& a) { return ok_or(a.optional_text("name")); }, "ok"},
        {"purge_trash", R"({"name":5})", [&](const Args& a) { return ok_or(a.optional_text("name")); },
         "invalid args `name` for command `purge_trash`: invalid type: integer `5`, expected a string"},
        {"overlay_resize", R"({"width":-1})", [&](const Args& a) { return ok_or(a.u32("width")); },
         "invalid args `width` for command `overlay_resize`: invalid value: integer `-1`, expected u32"},
        {"overlay_resize", R"({"width":1.5})", [&](const Args& a) { return ok_or(a.u32("width")); },
         "invalid args `width` for command `overlay_resize`: invalid type: floating point `1.5`, expected u32"},
        {"overlay_resize", R"({"width":4294967295})", [&](const Args& a) { return ok_or(a.u32("width")); }, "ok"},
        {"overlay_resize", R"({"width":4294967296})", [&](const Args& a) { return ok_or(a.u32("width")); },
         "invalid args `width` for command `overlay_resize`: invalid value: integer `4294967296`, expected u32"},
        {"prepare_share", R"({"targetMb":8})", [&](const Args& a) { return ok_or(a.optional_number("targetMb")); },
         "ok"},
        {"prepare_share", R"({"targetMb":"8"})", [&](const Args& a) { return ok_or(a.optional_number("targetMb")); },
         "invalid args `targetMb` for command `prepare_share`: invalid type: string \"8\", expected f64"},
        {"prepare_share", R"({"targetmb":8})",
         [&](const Args& a) { return a.optional_number("targetMb").value().has_value() ? "found" : "none"; }, "none"},
        {"pick_folder", R"({"current":null})", [&](const Args& a) { return ok_or(a.text("current")); },
         "invalid args `current` for command `pick_folder`: invalid type: null, expected a string"},
        {"start_file_drag", R"({"paths":["a",2]})", [&](const Args& a) { return ok_or(a.text_array("paths")); },
         "invalid args `paths` for command `start_file_drag`: invalid type: integer `2`, expected a string"},
    };
    for (const auto& c : cases) {
        auto inv = call(c.command, c.args);
        EXPECT_EQ(c.decode(Args(inv)), c.expected) << c.command << " " << c.args;
    }
}

// With a bytes payload, every key fails, even though the argument object is present.
TEST(Args, BytesPayloadFailsEveryKey) {
    Invocation inv{"reveal_clip", Json::object(), true, "main"};
    auto r = Args(inv).text("path");
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error(),
        "invalid args `path` for command `reveal_clip`: command reveal_clip expected a value for key path but the "
        "IPC call used a bytes payload");
}

TEST(Answer, TextsEscapeAndNumbersDropNonFinite) {
    EXPECT_EQ(ipc_json_string("say \"hi\"\nnow").value(), R"("say \"hi\"\nnow")");
    EXPECT_EQ(ipc_json_keyframes({}).value(), "[]");
    // Whole numbers are written with ".0", and 1.0 / 0.0 (infinity) becomes null.
    EXPECT_EQ(ipc_json_keyframes({0.0, 2.5, 1.0 / 0.0}).value(), "[0.0,2.5,null]");
    EXPECT_EQ(ipc_json_optional_string(std::nullopt).value(), "null");
}

}  // namespace
}  // namespace brivet::ipc
